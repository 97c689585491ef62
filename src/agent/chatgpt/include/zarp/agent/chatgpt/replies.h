// Reading whole model replies into one answer text or one failure text:
// the capped body, a Responses API event stream (hosted account), the usage
// codes of the hosted account, Chat Completions and Anthropic Messages
// replies, and the failure text of an own-key error reply with the key
// redacted. Plain functions; malformed input gives a failure, never a throw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/net/http.h"

namespace zarp::agent::chatgpt {

namespace errors {
inline constexpr const char* kInvalidReply = "AI_INVALID_REPLY";
inline constexpr const char* kIncompleteReply = "AI_INCOMPLETE_REPLY";
inline constexpr const char* kUsageLimit = "CHATGPT_USAGE_LIMIT";
inline constexpr const char* kUsageUnavailable = "CHATGPT_USAGE_UNAVAILABLE";
inline constexpr const char* kNoResult = "ChatGPT 没有返回结果";
inline constexpr const char* kNoUsableReply = "接口没有返回可用的内容";
inline constexpr const char* kEndpointSaid = "接口返回 ";  // + status [+ "：" + detail]
inline constexpr const char* kRedacted = "[redacted]";
}  // namespace errors

inline constexpr std::size_t kCappedSuccessBytes = 2'097'152;
inline constexpr std::size_t kCappedErrorBytes = 65'536;

// The body of a reply read with body_limit kCappedSuccessBytes: refused
// (AI_INVALID_REPLY) when it declared or held more than its status allows
// (2 MiB for 2xx, 64 KiB otherwise).
Result<std::string> read_capped_reply(const net::Reply& reply);

// The final answer (not trimmed) of a complete Responses event stream.
Result<std::string> responses_final_text(std::string_view text);

// CHATGPT_USAGE_LIMIT, CHATGPT_USAGE_UNAVAILABLE or nothing.
std::optional<std::string> hosted_usage_error_code(const Json& value);

// The joined text parts of a message content (strings refused under the
// Anthropic rules, which skip thinking parts).
Result<std::string> reply_content_text(const Json& content, bool anthropic_rules);

// The trimmed answer of a Chat Completions ("openai") or Messages
// ("anthropic") reply of at most `max_chars` characters.
Result<std::string> byok_reply_text(const Json& reply, std::string_view provider, std::size_t max_chars);

// Every occurrence of `secret` replaced by "[redacted]" (nothing with an
// empty secret).
std::string redact_secret(std::string_view text, std::string_view secret);

// "接口返回 <status>：<detail>" for an own-key error reply: its readable
// message with the key redacted, trimmed and cut to 800 characters.
std::string byok_http_error_text(long status, std::string_view text, std::string_view secret);

}  // namespace zarp::agent::chatgpt
