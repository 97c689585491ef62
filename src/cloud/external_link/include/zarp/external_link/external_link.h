// Links the core hands to the desktop's opener: one policy, tried row by
// row, first match opens. Google Cloud console and Google account pages,
// online meetings, mail compose windows (recipients only: no subject, body or
// other fields a mail program would act on), Apple account pages, the
// product's public web site and web application, and the one community
// invitation link. Everything else is refused, so a calendar event's text
// cannot make the desktop open an arbitrary file, program or site.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::external_link {

namespace errors {
inline constexpr const char* kLinkRefused = "只能打开账号页面、会议链接或邮件编辑窗口";
}  // namespace errors

// The account pages the program points people to; compared byte for byte.
inline constexpr std::string_view kGoogleCloudConsoleOrigin = "https://console.cloud.google.com";
inline constexpr std::string_view kGoogleAccountOrigin = "https://myaccount.google.com";
inline constexpr std::string_view kAppleAccountOrigin = "https://account.apple.com";
inline constexpr std::string_view kAppleIdOrigin = "https://appleid.apple.com";

// The deployment's own addresses (build settings; empty ones match nothing).
struct LinkSettings {
  std::string public_site_url;
  std::string public_site_origin;
  std::string web_app_origin;
  std::string community_invite_url;
};
LinkSettings build_link_settings();  // from the cloud build settings

// ok() for a link that may be opened, else the refusal text.
Status check_external_link(std::string_view url, const LinkSettings& settings);
Status check_external_link(std::string_view url);

// The link parses, carries no user name or password, and has the origin of
// `base`: an https origin (http only for localhost and 127.0.0.1) written
// with the path "/" and nothing after it.
bool same_origin_as(std::string_view link, std::string_view base);

// Every piece is an address that looks like one and holds no control
// character and none of `"#%&?^` + "`|".
bool mail_recipients_allowed(const std::vector<std::string>& addresses);

// Checks the link, then starts `opener` (a program found on PATH, or a path)
// with the link as its only argument; no shell is involved. Returns once the
// opener has started; "无法打开浏览器：" and the reason when it could not be.
Status open_external(const std::string& url, const std::string& opener = "xdg-open");
Status open_external(const std::string& url, const std::string& opener, const LinkSettings& settings);

}  // namespace zarp::external_link
