// A URL parser and serialiser following the WHATWG URL Standard's basic URL
// parser (without state override), for the special schemes http, https, ws,
// wss and ftp and for non-special schemes. "file" URLs are not supported and
// do not parse.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::calendar {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised: domain, dotted IPv4, "[v6]" or opaque
  std::optional<uint16_t> port;     // absent when none or the scheme's default
  bool opaque_path = false;         // "mailto:x"-style path (then `path` has one element)
  std::vector<std::string> path;    // segments, already percent-encoded
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // The port in use: the explicit one, else the scheme's default.
  std::optional<uint16_t> effective_port() const;
  // "/a/b", or the opaque path.
  std::string pathname() const;
  // The URL Standard's serialisation ("href").
  std::string href() const;
  bool operator==(const Url&) const = default;
};

// Parses `input` as an absolute URL, or relative to `base` when given.
// Nothing when the text is not a URL.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Same scheme, host and port (the scheme's default port counted).
bool same_origin(const Url& a, const Url& b);

}  // namespace zarp::calendar
