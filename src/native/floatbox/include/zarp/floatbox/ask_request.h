// The float box's question as the core reads it, and the prompt made of it.
//
// The float box (the native module's floating assistant) sends every
// question as one "ask" request. It is read all or nothing: a missing
// required member, a member of the wrong type or one given twice drops the
// whole request, and nothing is answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::floatbox {

struct Turn {
  std::string role;  // "user" and "assistant" are used
  std::string text;
};

// The front window; absent members count as empty.
struct WindowContext {
  std::string app;
  std::string title;
  std::string text;
};

struct PromptImage {
  std::string mime_type;
  std::string data;  // standard base64
};

struct AskRequest {
  std::string id;
  std::string agent;
  std::string prompt;
  std::string mode;  // "followup", "grammar", "schedule"; anything else: a plain question
  std::string now;
  std::vector<Turn> history;
  std::optional<PromptImage> image;
  std::string image_kind;  // "recording", "region"; anything else: the screen
  uint32_t frames = 0;
  std::string ocr;
  std::optional<WindowContext> window;
  std::string selection;
  std::string locale;
};

// Reads an "ask" request; call it while the parsed text's repeats are in
// scope (JsonRepeatsScope), so that a member given twice is refused.
Result<AskRequest> ask_request_from_json(const Json& value);

// English when the locale's first two bytes are "en", else Chinese.
bool english_locale(std::string_view locale);

// Limits of what a question sends to the agent, in characters.
inline constexpr std::size_t kMaxQuestionChars = 8000;
inline constexpr std::size_t kNowChars = 64;
inline constexpr std::size_t kTurnsUsed = 6;
inline constexpr std::size_t kTurnChars = 4000;
inline constexpr std::size_t kWindowTextChars = 6000;
inline constexpr std::size_t kSelectionChars = 4000;
inline constexpr std::size_t kOcrChars = 6000;
inline constexpr int kScheduleItems = 20;

// The text's first `limit` characters and "…" when it is longer; else the text.
std::string cut_with_ellipsis(std::string_view text, std::size_t limit);

// The earlier turns as one block (the last six usable turns), or none.
std::optional<std::string> conversation_block(const std::vector<Turn>& history, bool english);

// The one prompt of a question, or the text of an early failure (nothing
// is started then).
Result<std::string> floatbox_prompt(const AskRequest& request);

}  // namespace zarp::floatbox
