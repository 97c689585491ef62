// The address of a model service reached with the user's own API key: the
// checks that keep it on public HTTPS hosts and the full request URL for the
// provider's protocol. Pure functions; the connect-time check of what a host
// name resolves to is byok_address_guard, handed to the HTTP client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zarp/base/result.h"
#include "zarp/net/http.h"

namespace zarp::agent::byok {

namespace errors {
inline constexpr const char* kChatGptBySignIn = "ChatGPT 通过登录使用";
inline constexpr const char* kHttpsOnly = "只接受 https 公网地址";
inline constexpr const char* kUnusableAddress = "这个地址不能用";
inline constexpr const char* kIpv6Incomplete = "IPv6 地址不完整";
inline constexpr const char* kBadPort = "端口不正确";
inline constexpr const char* kNotPublic = "这个地址不在公网";
}  // namespace errors

inline constexpr std::string_view kProviderOpenAi = "openai";
inline constexpr std::string_view kProviderAnthropic = "anthropic";
inline constexpr std::string_view kProviderChatGpt = "chatgpt";

struct ByokEndpointTarget {
  std::string url;   // the full request URL
  std::string host;  // as written in the address, without brackets
  uint16_t port = 443;
  bool operator==(const ByokEndpointTarget&) const = default;
};

// The address as saved: trimmed, without trailing "/", and for "anthropic"
// and "chatgpt" without a final "/v1/messages" or "/v1".
std::string byok_base_url_normalize(std::string_view provider, std::string_view address);

// Checks the address and builds the request URL (Chat Completions path for
// OpenAI-compatible services, "/v1/messages" for Anthropic).
Result<ByokEndpointTarget> byok_endpoint_resolve(std::string_view provider, std::string_view address);

// Host (without brackets) and port of an address's authority.
Result<std::pair<std::string, uint16_t>> byok_host_port_split(std::string_view authority);

// Names that lead into the machine or the local network.
bool byok_host_name_refused(std::string_view host);

// True for an IPv4 or IPv6 address (text form) that is not a public address,
// and for a text that is no address at all. IPv6 forms that carry an IPv4
// address (mapped, compatible, NAT64 64:ff9b::/96, 6to4 2002::/16) are
// judged by that IPv4 address.
bool byok_ip_is_non_public(std::string_view address);

// The request path of an OpenAI-compatible address's path (no trailing "/").
std::string byok_chat_completions_path(std::string_view path);

// The HTTP client's guard for a model request: refuses a host whose answers
// include an address that is not public ("这个地址解析到了内网或本地网络") or
// that has none ("无法解析这个地址"). `resolve` empty: the system's resolver.
net::AddressGuard byok_address_guard(std::function<std::vector<std::string>(std::string_view)> resolve = {});

}  // namespace zarp::agent::byok
