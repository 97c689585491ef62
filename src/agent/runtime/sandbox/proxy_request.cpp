/*
 * Turns the bytes of an HTTP proxy exchange into a target and rewritten heads, and decides which
 * upstream proxy, if any, a request goes through. proxy_request_parse splits and checks a request
 * head, then builds the heads to send on. upstream_proxies_take moves the proxy settings out of an
 * environment, and upstream_for matches a parsed request against them. On the way back, a
 * ResponseHeads object is fed the response bytes and marks the final head with "Connection:
 * close". That object is the one piece of state kept between calls; the helpers work on views into
 * their caller's text.
 */
#include "zarp/agent/sandbox/proxy_request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "zarp/base/ascii.h"
#include "zarp/base/encoding.h"

namespace zarp::agent::sandbox {

namespace {

constexpr std::string_view kCrlf = "\r\n";
// Bound on what feed holds back while waiting for the end of a head. It is checked after
// appending, so the buffer can pass it by the size of one feed.
constexpr size_t kMaxResponseHead = 64 * 1024;
constexpr uint16_t kHttpPort = 80;

struct Header {
  std::string_view name;
  std::string_view value;
};

// Its views, like those in Header, point into the text given to parse_head, so that text must
// outlive the Head.
struct Head {
  std::string_view method, target, version;
  std::vector<Header> headers;
};

std::string_view trim_blanks(std::string_view text) {
  const char* space = " \t";
  const size_t first = text.find_first_not_of(space);
  // Text of blanks alone must leave here: substr with a start of npos would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
  });
}

// The lines of a head, each without its line end; false when a line holds a
// stray control character.
std::optional<std::vector<std::string_view>> head_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 1);
    // Drops one CR, so lines ending in CRLF and in a bare LF are both taken.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    // These lines are written out again in new heads, where a CR left inside one could pass for a
    // line end at the receiver.
    if (std::any_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\0'; })) return std::nullopt;
    lines.push_back(line);
  }
  return lines;
}

std::optional<Head> parse_head(std::string_view text) {
  auto lines = head_lines(text);
  if (!lines || lines->empty()) return std::nullopt;
  Head head;
  std::string_view request = (*lines)[0];
  const size_t first = request.find(' ');
  const size_t last = request.rfind(' ');
  // One space alone means that a part is missing, as in "GET /x". With more than two, the surplus
  // lands in the target, which is refused below.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  head.method = request.substr(0, first);
  head.target = request.substr(first + 1, last - first - 1);
  head.version = request.substr(last + 1);
  if (!is_token(head.method) || head.target.empty() || head.target.find(' ') != std::string_view::npos ||
      (head.version != "HTTP/1.1" && head.version != "HTTP/1.0"))
    return std::nullopt;
  for (size_t i = 1; i < lines->size(); ++i) {
    std::string_view line = (*lines)[i];
    const size_t colon = line.find(':');
    // The name must touch its colon: "Host : a" is refused, and so is a folded continuation line,
    // because a blank is no token character.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
    head.headers.push_back({line.substr(0, colon), trim_blanks(line.substr(colon + 1))});
  }
  return head;
}

bool header_is(const Header& h, std::string_view name) { return ascii_equal_ignoring_case(h.name, name); }

const Header* find_header(const Head& head, std::string_view name) {
  for (const Header& h : head.headers)
    if (header_is(h, name)) return &h;
  return nullptr;
}

// Whether a comma-separated header value lists `token` (ignoring case).
bool lists(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const size_t comma = value.find(',');
    if (ascii_equal_ignoring_case(trim_blanks(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

std::optional<uint16_t> port_number(std::string_view text) {
  unsigned value = 0;
  // Five digits reach at most 99999, which fits the unsigned value, so the range check below sees
  // the real number. Comparing end with the end of the text refuses "80x".
  if (text.empty() || text.size() > 5) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// host[:port] or [v6][:port]; a name made of what host names hold.
std::optional<NetTarget> authority_target(std::string_view authority, std::optional<uint16_t> default_port) {
  NetTarget target;
  std::string_view port_text;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:443" the bracket closes at 4, so the host is the 3 characters "::1", stored
    // without brackets, and the rest is ":443".
    target.host = std::string(authority.substr(1, close - 1));
    unsigned char address[16];
    if (::inet_pton(AF_INET6, target.host.c_str(), address) != 1) return std::nullopt;
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    // An IPv6 address without brackets fails further down: "::1" splits into host ":" and port
    // "1", and a colon is no name character.
    const size_t colon = authority.rfind(':');
    target.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      has_port = true;
    }
    const bool name_chars = std::all_of(target.host.begin(), target.host.end(), [](char c) {
      const unsigned char u = static_cast<unsigned char>(c);
      return u < 0x80 && (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_');
    });
    if (target.host.empty() || !name_chars) return std::nullopt;
  }
  // A colon with nothing after it counts as a port and is refused, even where a default exists.
  // Without a default the port must be written out.
  if (has_port) {
    auto port = port_number(port_text);
    if (!port) return std::nullopt;
    target.port = *port;
  } else if (default_port) {
    target.port = *default_port;
  } else {
    return std::nullopt;
  }
  return target;
}

// The head's header lines without the agent's proxy and connection headers,
// then "Connection: close", or the upgrade it asks for.
std::string closing_headers(const Head& head) {
  const Header* connection = find_header(head, "Connection");
  // An upgrade needs both the token in Connection and an Upgrade header. The Upgrade header itself
  // passes through the loop below, so the two still arrive together.
  const bool upgrade = connection != nullptr && lists(connection->value, "upgrade") && find_header(head, "Upgrade");
  std::string out;
  for (const Header& h : head.headers) {
    if (header_is(h, "Connection") || header_is(h, "Keep-Alive") || header_is(h, "Proxy-Connection") ||
        header_is(h, "Proxy-Authorization"))
      continue;
    out.append(h.name).append(": ").append(h.value).append(kCrlf);
  }
  out.append(upgrade ? "Connection: Upgrade" : "Connection: close").append(kCrlf);
  return out;
}

bool is_ip_address(const std::string& host) {
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::optional<std::string> first_set(const ProxyEnvironment& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    auto it = env.find(name);
    // A variable holding just blanks counts as unset, and the next name is tried.
    if (it != env.end() && !trim_blanks(it->second).empty()) return std::string(trim_blanks(it->second));
  }
  return std::nullopt;
}

// "[http://][user[:password]@]host[:port][/]"; other schemes are kept as
// unsupported.
UpstreamProxy upstream_from_url(std::string_view url) {
  UpstreamProxy proxy;
  std::string_view rest = url;
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    // The proxy is returned with its reason instead of being dropped, so upstream_for still yields
    // it and the setting is not mistaken for having no proxy.
    if (!ascii_equal_ignoring_case(rest.substr(0, scheme), "http")) {
      proxy.unsupported = "proxy " + std::string(url) + " is not an http proxy";
      return proxy;
    }
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  // The last @ separates the credentials, so "u:p@ss@host:3128" gives "u:p@ss" and "host:3128". A
  // slash in a password has to be %-escaped, since the text was already cut at the first one.
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
    proxy.authorization = "Basic " + base64_encode(percent_decode(rest.substr(0, at)));
    rest.remove_prefix(at + 1);
  }
  auto target = authority_target(rest, kHttpPort);
  if (!target) proxy.unsupported = "proxy " + std::string(url) + " is not a proxy address";
  else proxy.at = std::move(*target);
  return proxy;
}

}  // namespace

Result<ProxyRequest> proxy_request_parse(std::string_view text) {
  auto head = parse_head(text);
  if (!head) return fail(std::string(errors::kBadProxyRequest));
  ProxyRequest request;
  std::string without_credentials;
  for (const Header& h : head->headers) {
    // These credentials are meant for the proxy that receives this request, not for the next one.
    if (header_is(h, "Proxy-Authorization")) continue;
    without_credentials.append(h.name).append(": ").append(h.value).append(kCrlf);
  }
  const std::string request_line =
      std::string(head->method) + " " + std::string(head->target) + " " + std::string(head->version) + "\r\n";

  if (ascii_equal_ignoring_case(head->method, "CONNECT")) {
    auto target = authority_target(head->target, std::nullopt);
    if (!target) return fail(std::string(errors::kBadProxyRequest));
    request.tunnel = true;
    request.target = std::move(*target);
    request.proxy_head = request_line + without_credentials + "\r\n";
    return request;
  }

  constexpr std::string_view kScheme = "http://";
  if (head->target.size() <= kScheme.size() || !ascii_equal_ignoring_case(head->target.substr(0, 7), kScheme))
    return fail(std::string(errors::kBadProxyRequest));
  std::string_view after = head->target.substr(kScheme.size());
  const size_t path_at = after.find_first_of("/?#");
  const std::string_view authority = after.substr(0, path_at);
  if (authority.find('@') != std::string_view::npos) return fail(std::string(errors::kBadProxyRequest));
  auto target = authority_target(authority, kHttpPort);
  if (!target) return fail(std::string(errors::kBadProxyRequest));
  std::string path = path_at == std::string_view::npos ? "/" : std::string(after.substr(path_at));
  if (path.starts_with('?')) path.insert(0, "/");
  if (const size_t fragment = path.find('#'); fragment != std::string::npos) path.erase(fragment);

  request.target = std::move(*target);
  std::string headers = closing_headers(*head);
  if (!find_header(*head, "Host")) headers.insert(0, "Host: " + std::string(authority) + "\r\n");
  // The origin server gets the path alone, while an upstream proxy needs the absolute URL to know
  // where to connect, so proxy_head reuses the request line as received.
  request.origin_head =
      std::string(head->method) + " " + path + " " + std::string(head->version) + "\r\n" + headers + "\r\n";
  request.proxy_head = request_line + headers + "\r\n";
  return request;
}

// Empties env of the proxy variables after reading them, so a second call on the same env finds
// nothing. A kind with no variable set stays without a value, which upstream_for treats as a
// direct connection.
UpstreamProxies upstream_proxies_take(ProxyEnvironment& env) {
  UpstreamProxies proxies;
  // The first name set wins: the specific variable goes before the general one, and lower case
  // before upper case.
  if (auto url = first_set(env, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}))
    proxies.tunnels = upstream_from_url(*url);
  if (auto url = first_set(env, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}))
    proxies.plain = upstream_from_url(*url);
  if (auto list = first_set(env, {"no_proxy", "NO_PROXY"})) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string entry = ascii_lowercase(trim_blanks(rest.substr(0, comma)));
      if (!entry.empty()) proxies.no_proxy.push_back(std::move(entry));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    env.erase(name);
  return proxies;
}

bool no_proxy_names(const std::vector<std::string>& entries, std::string_view host) {
  const std::string name = ascii_lowercase(host);
  for (std::string_view entry : entries) {
    if (entry == "*") return true;
    // The entry is a view copied for this round, so trimming it leaves the list unchanged.
    // ".example.com" and "example.com" end up meaning the same: the domain and the names below it.
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.starts_with('[') && entry.ends_with(']')) entry = entry.substr(1, entry.size() - 2);
    if (entry.empty()) continue;
    if (name == entry) return true;
    // The character before the suffix must be a dot: "a.example.com" matches "example.com", but
    // "badexample.com" has a "d" there and does not. Addresses are left out, or "0.0.1" would
    // match 10.0.0.1.
    if (!is_ip_address(name) && name.size() > entry.size() && name.ends_with(entry) &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

// Null means connect directly. Otherwise the pointer leads into proxies and lasts no longer than
// it does; the proxy may be one marked unsupported, so check that before using its address.
const UpstreamProxy* upstream_for(const UpstreamProxies& proxies, const ProxyRequest& request) {
  const std::optional<UpstreamProxy>& proxy = request.tunnel ? proxies.tunnels : proxies.plain;
  if (!proxy || no_proxy_names(proxies.no_proxy, request.target.host)) return nullptr;
  return &*proxy;
}

std::vector<NetTarget> local_services_parse(std::string_view list) {
  std::vector<NetTarget> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view entry = trim_blanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    auto target = authority_target(entry, std::nullopt);
    if (target && is_ip_address(target->host)) out.push_back(std::move(*target));
  }
  return out;
}

// Returns what can be passed on now and holds back an incomplete head, so the result may be empty.
// Once done_ is set, bytes go through untouched.
std::string ResponseHeads::feed(std::string_view bytes) {
  std::string out;
  while (!done_ && !bytes.empty()) {
    const size_t before = head_.size();
    head_.append(bytes);
    // The blank line may be split between two feeds, so the search steps back 3 bytes. With 100
    // bytes held that end in CR LF CR, and a LF arriving, it starts at 97 and finds the end there.
    const size_t end = head_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    if (end == std::string::npos) {
      if (head_.size() > kMaxResponseHead) {
        done_ = true;
        out += std::exchange(head_, {});
      }
      return out;
    }
    const std::string_view head = std::string_view(head_).substr(0, end + 4);
    // Keeps the part of bytes that follows the head. With 40 bytes held, 100 new and a head of 60,
    // head_ has 140, 80 are surplus, and bytes goes on from its offset 20.
    bytes = bytes.substr(bytes.size() - (head_.size() - head.size()));
    auto lines = head_lines(head);
    const std::string_view status_line = lines && !lines->empty() ? (*lines)[0] : std::string_view{};
    // In "HTTP/1.1 200" the code takes offsets 9 to 11, hence the minimum of 12 characters.
    const std::string_view code = status_line.size() >= 12 ? status_line.substr(9, 3) : std::string_view{};
    // After a 101 the connection speaks another protocol, so nothing later may be read as a head.
    // Heads that cannot be understood are passed on unchanged too.
    if (!lines || !status_line.starts_with("HTTP/1.") || code == "101") {
      out.append(head);
      done_ = true;
    } else if (code.starts_with('1')) {
      out.append(head);  // informational: the final head is still to come
    } else {
      out.append(status_line).append(kCrlf);
      for (size_t i = 1; i < lines->size(); ++i) {
        std::string_view line = (*lines)[i];
        std::string_view name = line.substr(0, line.find(':'));
        if (ascii_equal_ignoring_case(name, "Connection") || ascii_equal_ignoring_case(name, "Keep-Alive") ||
            ascii_equal_ignoring_case(name, "Proxy-Connection"))
          continue;
        out.append(line).append(kCrlf);
      }
      // Also supplies the blank line that ends the head, which head_lines leaves out.
      out.append("Connection: close\r\n\r\n");
      done_ = true;
    }
    // Cleared last, because head, lines and code are views into this buffer.
    head_.clear();
  }
  out.append(bytes);
  return out;
}

// For the end of the response: hands back a head that never got complete, so those bytes are not
// lost. A second call returns nothing.
std::string ResponseHeads::finish() {
  done_ = true;
  return std::exchange(head_, {});
}

// The length counts the bytes of text, not its characters. The reason is inserted as it is, so it
// must not contain a line break.
std::string gate_reply(int status, std::string_view reason, std::string_view text) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(text);
}

}  // namespace zarp::agent::sandbox
