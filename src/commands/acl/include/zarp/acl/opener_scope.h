// The opener's global URL scope: which URLs `plugin:opener|open_url` may open.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zarp::acl {

struct UrlScope {
  std::span<const std::string_view> allow;  // glob patterns
  std::span<const std::string_view> deny;
};

// The scope compiled into the program (mailto:, tel:, http:// and https:// URLs).
const UrlScope& opener_url_scope();

// Allowed when some allow pattern matches the whole URL and no deny pattern does.
bool url_in_scope(const UrlScope& scope, std::string_view url);
bool opener_url_allowed(std::string_view url);

// "Not allowed to open url <url>".
std::string opener_refusal_text(std::string_view url);

}  // namespace zarp::acl
