#include "zarp/external_link/external_link.h"

#include <algorithm>

#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/text/url.h"
#include "zarp/cloud_auth/settings.h"
#include "zarp/oauth/browser.h"

namespace zarp::external_link {

namespace {

constexpr std::size_t kMaxRecipients = 100;

// Begins with `origin` followed by "/".
bool under_origin(std::string_view text, std::string_view origin) {
  return text.size() > origin.size() && text.starts_with(origin) && text[origin.size()] == '/';
}

// Mail programs read these as the start of headers, fields or quoting.
bool forbidden_in_address(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const auto byte = static_cast<unsigned char>(address[i]);
    if (byte < 32 || byte == 127) return true;
    // U+0080..U+009F, the C1 controls, in UTF-8.
    if (byte == 0xC2 && i + 1 < address.size() && static_cast<unsigned char>(address[i + 1]) <= 0x9F) return true;
    if (std::string_view("\"#%&?^`|").find(static_cast<char>(byte)) != std::string_view::npos) return true;
  }
  return false;
}

// A "mailto" link that only names recipients.
bool is_mail_compose_link(std::string_view text) {
  const auto url = calendar::parse_url(text);
  if (!url || url->scheme != "mailto") return false;
  const std::size_t colon = text.find(':');
  if (colon + 1 < text.size() && text[colon + 1] == '/') return false;
  if (url->query || url->fragment) return false;
  const std::string path = percent_decode(url->pathname());
  if (!is_valid_utf8(path)) return false;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = path.find(',', start);
    pieces.push_back(path.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces.size() <= kMaxRecipients && mail_recipients_allowed(pieces);
}

std::string trimmed(std::string_view text) { return trim_unicode_space(text); }

}  // namespace

LinkSettings build_link_settings() {
  const cloud_auth::CloudBuildSettings cloud = cloud_auth::cloud_settings();
  return LinkSettings{cloud.public_site_url, cloud.public_site_origin, cloud.web_app_origin,
                      cloud.community_invite_url};
}

bool same_origin_as(std::string_view link, std::string_view base) {
  const auto link_url = calendar::parse_url(link);
  const auto base_url = calendar::parse_url(trimmed(base));
  if (!link_url || !base_url || !base_url->host) return false;
  const bool local = *base_url->host == "localhost" || *base_url->host == "127.0.0.1";
  if (base_url->scheme != "https" && !(base_url->scheme == "http" && local)) return false;
  if (!base_url->username.empty() || !base_url->password.empty() || base_url->pathname() != "/" || base_url->query ||
      base_url->fragment)
    return false;
  if (!link_url->username.empty() || !link_url->password.empty()) return false;
  return calendar::same_origin(*link_url, *base_url);
}

bool mail_recipients_allowed(const std::vector<std::string>& addresses) {
  return std::all_of(addresses.begin(), addresses.end(), [](const std::string& address) {
    return calendar::looks_like_email(address) && !forbidden_in_address(address);
  });
}

Status check_external_link(std::string_view url, const LinkSettings& settings) {
  if (url.size() > kGoogleCloudConsoleOrigin.size() && under_origin(url, kGoogleCloudConsoleOrigin)) return ok();
  if (under_origin(url, kGoogleAccountOrigin)) return ok();
  if (calendar::is_meeting_url(url)) return ok();
  if (is_mail_compose_link(url)) return ok();
  for (std::string_view apple : {kAppleAccountOrigin, kAppleIdOrigin})
    if (url == apple || under_origin(url, apple)) return ok();
  if (!settings.public_site_url.empty() && same_origin_as(url, settings.public_site_url)) return ok();
  for (const std::string* origin : {&settings.public_site_origin, &settings.web_app_origin})
    if (!trimmed(*origin).empty() && same_origin_as(url, *origin)) return ok();
  if (!settings.community_invite_url.empty() && url == settings.community_invite_url) return ok();
  return fail(errors::kLinkRefused);
}

Status check_external_link(std::string_view url) { return check_external_link(url, build_link_settings()); }

Status open_external(const std::string& url, const std::string& opener, const LinkSettings& settings) {
  ZARP_TRY_STATUS(check_external_link(url, settings));
  return oauth::open_browser_with(opener, url);
}

Status open_external(const std::string& url, const std::string& opener) {
  return open_external(url, opener, build_link_settings());
}

}  // namespace zarp::external_link
