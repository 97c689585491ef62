#include "zarp/external_link/external_link.h"

#include <algorithm>
#include <array>

#include "zarp/base/ascii.h"
#include "zarp/oauth/browser.h"

namespace zarp::external_link {

namespace {

// Long enough for any real meeting or compose link.
constexpr std::size_t kMaxLength = 8192;

struct HttpsRule {
  std::string_view host;
  bool subdomains;               // also any host ending in "." + host
  std::string_view path_prefix;  // "" for any path
  std::string_view needs;        // text the path and query must hold, "" for none
};

// Account pages, service help pages, meeting rooms and the web mail compose
// windows the program links to.
constexpr std::array kHttpsRules{
    // Account and service pages.
    HttpsRule{"accounts.google.com", false, "", ""},
    HttpsRule{"myaccount.google.com", false, "", ""},
    HttpsRule{"support.google.com", false, "", ""},
    HttpsRule{"account.microsoft.com", false, "", ""},
    HttpsRule{"account.live.com", false, "", ""},
    HttpsRule{"support.microsoft.com", false, "", ""},
    HttpsRule{"account.apple.com", false, "", ""},
    HttpsRule{"appleid.apple.com", false, "", ""},
    HttpsRule{"support.apple.com", false, "", ""},
    HttpsRule{"dida365.com", false, "", ""},
    HttpsRule{"www.dida365.com", false, "", ""},
    HttpsRule{"help.dida365.com", false, "", ""},
    // Meeting links.
    HttpsRule{"meet.google.com", false, "", ""},
    HttpsRule{"teams.microsoft.com", false, "", ""},
    HttpsRule{"teams.live.com", false, "", ""},
    HttpsRule{"zoom.us", true, "", ""},
    HttpsRule{"webex.com", true, "", ""},
    HttpsRule{"meeting.tencent.com", false, "", ""},
    HttpsRule{"voovmeeting.com", true, "", ""},
    // Mail compose windows.
    HttpsRule{"mail.google.com", false, "/mail/", "view=cm"},
    HttpsRule{"outlook.live.com", false, "/", "deeplink/compose"},
    HttpsRule{"outlook.office.com", false, "/", "deeplink/compose"},
    HttpsRule{"outlook.office365.com", false, "/", "deeplink/compose"},
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// Spaces, controls, backslashes and bytes outside ASCII never appear in a
// link we hand out; browsers read some of them in surprising ways.
bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != '\\';
  });
}

bool host_text(std::string_view host) {
  return !host.empty() && host.front() != '.' && host.front() != '-' && host.back() != '.' &&
         std::all_of(host.begin(), host.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

bool host_matches(const HttpsRule& rule, std::string_view host) {
  if (host == rule.host) return true;
  return rule.subdomains && host.size() > rule.host.size() + 1 && host.ends_with(rule.host) &&
         host[host.size() - rule.host.size() - 1] == '.';
}

bool https_allowed(std::string_view rest) {
  // rest: what follows "https://".
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string authority = ascii_lowercase(rest.substr(0, authority_end));
  // User info ("site@other-host") names another host than it seems to.
  if (authority.find('@') != std::string::npos) return false;
  std::string_view host = authority;
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    if (host.substr(colon + 1) != "443") return false;
    host = host.substr(0, colon);
  }
  if (!host_text(host)) return false;
  std::string_view target = rest.substr(authority_end);
  const std::string_view path = target.substr(0, std::min(target.find_first_of("?#"), target.size()));
  const std::string_view before_fragment = target.substr(0, std::min(target.find('#'), target.size()));
  return std::any_of(kHttpsRules.begin(), kHttpsRules.end(), [&](const HttpsRule& rule) {
    return host_matches(rule, host) && path.starts_with(rule.path_prefix) &&
           (rule.needs.empty() || before_fragment.find(rule.needs) != std::string_view::npos);
  });
}

// A compose link's query may fill in the message's recipients, subject and
// text, nothing else: mail programs honour other fields too, such as
// "attach=" with a path, which would send the person's files away.
constexpr std::array<std::string_view, 5> kComposeFields{"to", "cc", "bcc", "subject", "body"};

bool mailto_allowed(std::string_view rest) {
  // rest: what follows "mailto:".
  if (rest.empty() || rest.find('#') != std::string_view::npos) return false;
  const std::size_t question = rest.find('?');
  if (question == 0 && rest.size() == 1) return false;
  if (question == std::string_view::npos) return true;
  std::string_view query = rest.substr(question + 1);
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    // The name as written: an encoded name ("%61ttach") is no field we know.
    const std::string_view name = field.substr(0, field.find('='));
    if (std::none_of(kComposeFields.begin(), kComposeFields.end(),
                     [&](std::string_view known) { return ascii_equal_ignoring_case(name, known); }))
      return false;
    if (amp == std::string_view::npos) return true;
    query = query.substr(amp + 1);
  }
}

}  // namespace

Status check_external_link(std::string_view url) {
  const Failure refused = fail(errors::kLinkRefused);
  if (url.empty() || url.size() > kMaxLength || !plain_ascii(url)) return refused;
  if (starts_with_nocase(url, "mailto:")) return mailto_allowed(url.substr(7)) ? ok() : refused;
  if (starts_with_nocase(url, "https://")) return https_allowed(url.substr(8)) ? ok() : refused;
  return refused;
}

Status open_external(const std::string& url, const std::string& opener) {
  ZARP_TRY_STATUS(check_external_link(url));
  return oauth::open_browser_with(opener, url);
}

}  // namespace zarp::external_link
