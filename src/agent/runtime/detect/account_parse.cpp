/*
 * Reads what agent programs print about themselves: a sign-in status, as JSON or as plain lines,
 * and a version text. The parsers work only on captured output, start nothing and keep no state
 * between calls. An empty result means that no account or version could be read, while the method
 * "other" stands for output that was accepted but names no method told apart here. The blank
 * record built at the end is also the base on which a found agent is filled in.
 */
#include <unicode/unistr.h>

#include "zarp/agent/detect/detection.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/base/ascii.h"
#include "zarp/base/json.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent {

namespace {

using calendar::decode_utf8_at;
using calendar::DecodedChar;
using calendar::trim_unicode_white_space;

// The first character in upper case (all of its upper case, which may be
// several characters), the rest unchanged.
std::string upper_first_character(std::string_view text) {
  DecodedChar first = decode_utf8_at(text, 0);
  // `text` must hold at least one byte, which the caller checks. A decoded length of 0 counts as
  // one byte, so the head is not empty and the tail starts after it.
  std::size_t length = first.length == 0 ? 1 : first.length;
  icu::UnicodeString head = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(length)));
  std::string out;
  head.toUpper().toUTF8String(out);
  out.append(text.substr(length));
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // With `<=` the text after the last newline is a line too, even when empty: "a\n" gives "a" and
  // "", and empty text gives one empty line. The views point into `text`, which must outlive them.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<AgentAccount> claude_account_parse(std::string_view stdout_text) {
  Result<Json> parsed = parse_json(stdout_text);
  if (!parsed) return std::nullopt;
  const Json& status = *parsed;
  if (!status.is_object()) return AgentAccount{"other", std::nullopt};
  // Just the JSON value false ends here; the string "false" does not, and the method is then still
  // read.
  if (status.contains("loggedIn") && status["loggedIn"] == Json(false)) return std::nullopt;
  if (!status.contains("authMethod")) return AgentAccount{"other", std::nullopt};
  const Json& method = status["authMethod"];
  if (method == Json("api_key")) return AgentAccount{"api_key", std::nullopt};
  if (method == Json(std::string(kClaudeSubscriptionAuthMethod))) {
    AgentAccount account{"subscription", std::nullopt};
    if (status.contains("subscriptionType") && status["subscriptionType"].is_string()) {
      std::string plan = status["subscriptionType"].get<std::string>();
      // An empty plan stays absent, which also keeps the upper-casing from being called on empty
      // text.
      if (!plan.empty()) account.plan = upper_first_character(plan);
    }
    return account;
  }
  return AgentAccount{"other", std::nullopt};
}

std::optional<AgentAccount> codex_account_parse(std::string_view stdout_text, std::string_view stderr_text) {
  // The newline keeps an unfinished last line of standard output from running into the first line
  // of standard error. `joined` has to stay alive through the loop, since the lines are views into
  // it.
  std::string joined = std::string(stdout_text) + "\n" + std::string(stderr_text);
  for (std::string_view line : lines_of(joined)) {
    if (line.find("Logged in") == std::string_view::npos) continue;
    // This test comes before the API key test, so a line that holds both phrases counts as a
    // subscription.
    if (line.find("ChatGPT") != std::string_view::npos) return AgentAccount{"subscription", "ChatGPT"};
    if (ascii_lowercase(line).find("api key") != std::string::npos) return AgentAccount{"api_key", std::nullopt};
    return AgentAccount{"other", std::nullopt};
  }
  return std::nullopt;
}

std::optional<std::string> detected_version_text(const AgentDef& def, std::string_view stdout_text) {
  for (std::string_view raw : lines_of(trim_unicode_white_space(stdout_text))) {
    std::string_view line = trim_unicode_white_space(raw);
    if (line.empty()) continue;
    constexpr std::string_view kBuildLabel = "Build label:";
    if (def.id == "antigravity" && line.starts_with(kBuildLabel)) {
      std::string_view rest = trim_unicode_white_space(line.substr(kBuildLabel.size()));
      // A label with nothing after it is kept as the version text, so the result is not empty.
      if (!rest.empty()) line = rest;
    }
    return text_cut_first(line, kVersionCharacters);
  }
  return std::nullopt;
}

DetectedAgent detected_agent_missing(std::string_view id, std::string_view name) {
  return DetectedAgent{.id = std::string(id), .name = std::string(name)};
}

}  // namespace zarp::agent
