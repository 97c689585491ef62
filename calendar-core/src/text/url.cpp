/*
 * Parses a URL string, absolute or relative to a base, into a Url and turns a Url back into text.
 * parse_url cleans the input, then runs one state machine over its bytes: a state either consumes
 * the current byte or steps back to let the next state read it. Text gathers in one shared buffer
 * that must be emptied before another component starts. Credentials, path, query and fragment are
 * percent-encoded as they are stored, which lets href and pathname simply join them. Any parse
 * failure returns nullopt rather than a partial Url.
 */
#include "zarp/calendar/text/url.h"

#include <zarp/base/utf8.h>

#include <algorithm>

#include "url_host.h"

namespace zarp::calendar {
namespace {

using url_detail::parse_host;

constexpr int kUrlEof = -1;

// parse_url drops a port equal to this value, and effective_port puts it back.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Special schemes need a host, treat a backslash as a slash and get at least an empty path
// segment; parse_url asks is_special where this matters. "file" is in the list, though parse_url
// turns it away.
bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Percent-encode sets of the URL Standard, tested on one byte.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

// '%' is in none of the sets above, so escapes already in the input pass through and are not
// encoded twice. Byte 0xE9 becomes %E9.
template <typename InSet>
void percent_encode_into(std::string& out, unsigned char c, InSet in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_set(c)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool is_single_dot(std::string_view s) { return s == "." || lower(s) == "%2e"; }
// An encoded dot counts as a dot, so "%2E%2e" climbs a level just as ".." does.
bool is_double_dot(std::string_view s) {
  const std::string l = lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string preprocess(std::string_view raw) {
  size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') out += raw[i];
  return out;
}

enum class UrlState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

}  // namespace

bool Url::is_special() const { return special_scheme(scheme); }

std::optional<uint16_t> Url::effective_port() const { return port ? port : default_port(scheme); }

std::string Url::pathname() const {
  // An opaque path keeps its whole text in the first element, without a leading slash.
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    out += "/.";  // keeps "//" in the path from reading as an authority
  }
  out += pathname();
  // A present but empty query still prints its "?"; only an unset one prints nothing. The fragment
  // works alike.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Uses effective ports, so a port set to the scheme's default matches an unset one; credentials,
// path, query and fragment do not count.
bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

// base may be null; then input without a scheme fails. States that read base are reached only
// after a null check in Scheme or NoScheme.
std::optional<Url> parse_url(std::string_view raw_input, const Url* base) {
  // Works on bytes: every non-ASCII byte is percent-encoded or part of a host,
  // so a lossy UTF-8 pass first gives the same result as working on scalars.
  const std::string input = preprocess(utf8_lossy(raw_input));
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : kUrlEof; };
  auto remaining_starts_with = [&](size_t i, char c) { return i + 1 < n && input[i + 1] == c; };

  Url url;
  UrlState state = UrlState::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  auto shorten_path = [&] {
    if (!url.path.empty()) url.path.pop_back();
  };

  // p may step back from 0: size_t wraps to its maximum and the loop's ++p brings it to 0 again.
  for (size_t p = 0;; ++p) {
    const int c = at(p);
    const size_t read_at = p;
    switch (state) {
      case UrlState::SchemeStart:
        if (is_alpha(c)) {
          buffer += static_cast<char>(c | 0x20);
          state = UrlState::Scheme;
        } else {
          state = UrlState::NoScheme;
          --p;
        }
        break;

      case UrlState::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += static_cast<char>(is_alpha(c) ? (c | 0x20) : c);
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") return std::nullopt;  // not supported here
          if (url.is_special()) {
            // With a base of the same scheme, "https:page" is read as relative to that base, not
            // as host "page".
            if (base && base->scheme == url.scheme) state = UrlState::SpecialRelativeOrAuthority;
            else state = UrlState::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = UrlState::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            // OpaquePath appends to path.front(), so one element must exist before that state
            // runs.
            url.path.assign(1, std::string());
            state = UrlState::OpaquePath;
          }
        } else {
          buffer.clear();
          state = UrlState::NoScheme;
          p = static_cast<size_t>(-1);  // start over from the first byte
        }
        break;

      case UrlState::NoScheme:
        // A base with an opaque path has no segments to resolve against, so only a fragment may be
        // added to it.
        if (!base || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.path = base->path;
          url.query = base->query;
          url.fragment = std::string();
          state = UrlState::Fragment;
        } else if (base->scheme == "file") {
          return std::nullopt;
        } else {
          state = UrlState::Relative;
          --p;
        }
        break;

      case UrlState::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = UrlState::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = UrlState::Relative;
          --p;
        }
        break;

      case UrlState::PathOrAuthority:
        if (c == '/') {
          state = UrlState::Authority;
        } else {
          state = UrlState::Path;
          --p;
        }
        break;

      case UrlState::Relative:
        url.scheme = base->scheme;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = UrlState::RelativeSlash;
        } else {
          // An empty reference ends here with the base's path and query but not its fragment.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            state = UrlState::Query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = UrlState::Fragment;
          } else if (c != kUrlEof) {
            url.query.reset();
            // The base's last segment is replaced: base path /a/b with input "c" gives /a/c.
            shorten_path();
            state = UrlState::Path;
            --p;
          }
        }
        break;

      case UrlState::RelativeSlash:
        if (url.is_special() && (c == '/' || c == '\\')) {
          state = UrlState::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = UrlState::Authority;
        } else {
          // A leading slash keeps the base's authority only; the path starts out empty.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = UrlState::Path;
          --p;
        }
        break;

      case UrlState::SpecialAuthoritySlashes:
        state = UrlState::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) ++p;
        else --p;
        break;

      case UrlState::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = UrlState::Authority;
          --p;
        }
        break;

      case UrlState::Authority:
        if (c == '@') {
          // An earlier '@' belonged to the credentials after all, so it is put back in encoded
          // form: "a@b@h" gives username "a%40b" and host h.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            // The first ':' splits name from password; later ones are encoded, so "u:p:q@" gives
            // password "p%3Aq".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url.password : url.username, b, in_userinfo_set);
          }
          buffer.clear();
        } else if (c == kUrlEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // Steps back to just before the first host byte, which the loop's ++p then lands on. In
          // "u@host/", counting from the u, the '/' is at 6, p becomes 1 and Host starts at 2.
          // buffer holds just the raw bytes since the last '@', so its size is the right distance.
          p -= buffer.size() + 1;
          buffer.clear();
          state = UrlState::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case UrlState::Host:
        // Inside brackets a ':' is part of an IPv6 address and does not start the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, url.is_special());
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = UrlState::Port;
        } else if (c == kUrlEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          --p;
          if (url.is_special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, url.is_special());
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = UrlState::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case UrlState::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kUrlEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
          if (!buffer.empty()) {
            // Leading zeros do not count toward the length: "00080" has two significant digits.
            // For all zeros find_first_not_of gives npos, and the min keeps one 0.
            const size_t significant = std::min(buffer.find_first_not_of('0'), buffer.size() - 1);
            // At most five digits reach stoul, which therefore cannot throw for range.
            if (buffer.size() - significant > 5) return std::nullopt;
            const unsigned long value = std::stoul(buffer.substr(significant));
            if (value > 65535) return std::nullopt;
            const auto port = static_cast<uint16_t>(value);
            if (default_port(url.scheme) == port) url.port.reset();
            else url.port = port;
            buffer.clear();
          }
          state = UrlState::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case UrlState::PathStart:
        if (url.is_special()) {
          state = UrlState::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = std::string();
          state = UrlState::Query;
        } else if (c == '#') {
          url.fragment = std::string();
          state = UrlState::Fragment;
        } else if (c != kUrlEof) {
          state = UrlState::Path;
          if (c != '/') --p;
        }
        break;

      case UrlState::Path: {
        const bool slash = c == '/' || (url.is_special() && c == '\\');
        if (c == kUrlEof || slash || c == '?' || c == '#') {
          // With "/a/b/.." the path drops b and gains an empty segment, giving "/a/"; when a slash
          // follows, the next segment fills that place, so "/a/../b" gives "/b".
          if (is_double_dot(buffer)) {
            shorten_path();
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = std::string();
            state = UrlState::Query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = UrlState::Fragment;
          }
        } else {
          percent_encode_into(buffer, static_cast<unsigned char>(c), in_path_set);
        }
        break;
      }

      case UrlState::OpaquePath:
        if (c == '?') {
          url.query = std::string();
          state = UrlState::Query;
        } else if (c == '#') {
          url.fragment = std::string();
          state = UrlState::Fragment;
        } else if (c != kUrlEof) {
          // Only this lighter set applies, so spaces and quotes inside stay as they are.
          percent_encode_into(url.path.front(), static_cast<unsigned char>(c), in_c0_control_set);
        }
        break;

      case UrlState::Query:
        if (c == '#' || c == kUrlEof) {
          // Transitions into Query and Fragment first set the optional to an empty string, so the
          // dereference here has a value.
          for (unsigned char b : buffer)
            percent_encode_into(*url.query, b, url.is_special() ? in_special_query_set : in_query_set);
          buffer.clear();
          if (c == '#') {
            url.fragment = std::string();
            state = UrlState::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case UrlState::Fragment:
        if (c != kUrlEof) percent_encode_into(*url.fragment, static_cast<unsigned char>(c), in_fragment_set);
        break;
    }
    // A state that steps back at the end hands the end on to the next state;
    // the parse is over once a state consumed it.
    if (c == kUrlEof && p == read_at) break;
  }
  return url;
}

}  // namespace zarp::calendar
