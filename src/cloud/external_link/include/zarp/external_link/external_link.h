// Links the front end asks the desktop to open. Only three kinds leave the
// program: meeting links, mail compose links (whose query may set only `to`,
// `cc`, `bcc`, `subject` and `body`) and https pages of the account and
// service sites the program itself points to. Everything else (other
// schemes, plain http, other hosts, addresses with user info or an unusual
// port) is refused, so a calendar event's text cannot make the desktop open
// an arbitrary file, program or site.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::external_link {

namespace errors {
inline constexpr const char* kLinkRefused = "只能打开账号页面、会议链接或邮件编辑窗口";
}  // namespace errors

// ok() for a link that may be opened, else the refusal text.
Status check_external_link(std::string_view url);

// Checks the link, then starts `opener` (a program found on PATH, or a path)
// with the link as its only argument; no shell is involved. Returns once the
// opener has started; its failure text when it could not be started.
Status open_external(const std::string& url, const std::string& opener = "xdg-open");

}  // namespace zarp::external_link
