#include "zarp/calendar/meeting/meeting_link.h"

#include <array>

#include "meeting_hosts.h"
#include "zarp/base/ascii.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kHttps = "https://";

bool is_meeting_host(std::string_view host) {
  for (auto exact : meeting_hosts::kExactHosts)
    if (host == exact) return true;
  for (auto suffix : meeting_hosts::kHostSuffixes)
    if (host.ends_with(suffix)) return true;
  return false;
}

// Parsed, https and without credentials: what both kinds of link require.
std::optional<Url> parse_https_without_credentials(std::string_view text) {
  auto url = parse_url(text);
  if (!url || url->scheme != "https" || !url->username.empty() || !url->password.empty()) return std::nullopt;
  return url;
}

// The host of an https address as the URL parser would give it, read without
// parsing, for authorities plain enough that both agree: printable ASCII
// without credentials, percent escapes, backslashes or an IPv6 literal, where
// the parser only lowercases. Nothing otherwise, and the caller parses.
std::optional<std::string> plain_https_host(std::string_view address) {
  const std::string_view rest = address.substr(kHttps.size());
  const std::string_view authority = rest.substr(0, find_first_ascii_of(rest, "/?#"));
  if (authority.empty()) return std::nullopt;
  for (char c : authority)
    if (c <= ' ' || c >= 0x7f || c == '@' || c == '%' || c == '\\' || c == '[') return std::nullopt;
  std::string host(authority.substr(0, authority.find(':')));
  for (char& c : host) c = ascii_lower_char(c);
  return host;
}

constexpr bool ends_candidate(char32_t c) {
  return is_unicode_white_space(c) || c == '"' || c == ')' || c == '<' || c == '>' || c == ']';
}

// ends_candidate for an ASCII byte, the bulk of an address: a table lookup.
constexpr auto kEndsAsciiCandidate = [] {
  std::array<bool, 0x80> ends{};
  for (char32_t c = 0; c < 0x80; ++c) ends[c] = ends_candidate(c);
  return ends;
}();
inline bool ends_ascii_candidate(unsigned char byte) { return kEndsAsciiCandidate[byte]; }

}  // namespace

bool is_meeting_url(std::string_view text) {
  auto url = parse_https_without_credentials(text);
  return url && url->host && is_meeting_host(*url->host);
}

std::optional<std::string> find_meeting_link(std::string_view text) {
  for (size_t at = text.find(kHttps); at != std::string_view::npos; at = text.find(kHttps, at + 1)) {
    size_t end = at;
    while (end < text.size()) {
      const unsigned char byte = static_cast<unsigned char>(text[end]);
      if (byte < 0x80) {
        if (ends_ascii_candidate(byte)) break;
        ++end;
        continue;
      }
      const auto d = decode_utf8_at(text, end);
      if (ends_candidate(d.code_point)) break;
      end += d.length;
    }
    std::string_view candidate = text.substr(at, end - at);
    while (!candidate.empty() && (candidate.back() == '.' || candidate.back() == ',' || candidate.back() == ';'))
      candidate.remove_suffix(1);
    // Most addresses in descriptions lead elsewhere: their host says so
    // without the full URL parse.
    if (auto host = plain_https_host(candidate); host && !is_meeting_host(*host)) continue;
    if (is_meeting_url(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> meeting_link_in_texts(const std::optional<std::string>& first,
                                                 const std::optional<std::string>& second) {
  if (first)
    if (auto link = find_meeting_link(*first)) return link;
  if (second) return find_meeting_link(*second);
  return std::nullopt;
}

std::optional<Url> teams_meeting_link(std::string_view text) {
  auto url = parse_https_without_credentials(text);
  if (!url || !url->host) return std::nullopt;
  const std::string path = url->pathname();
  if (*url->host == meeting_hosts::kTeamsPersonalHost) {
    if (path.starts_with("/meet/")) return url;
  } else if (*url->host == meeting_hosts::kTeamsWorkHost) {
    if (path.starts_with("/l/meetup-join/") || path.starts_with("/meet/")) return url;
  }
  return std::nullopt;
}

}  // namespace zarp::calendar
