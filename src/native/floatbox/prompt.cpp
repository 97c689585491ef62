// The prompt of one float box question: the instruction text of its mode,
// then what the user was looking at, then the question. The texts are the
// product's own, quoted whole.
#include <string>
#include <vector>

#include "zarp/base/utf8.h"
#include "zarp/floatbox/ask_request.h"
#include "zarp/floatbox/floatbox_texts.h"

namespace zarp::floatbox {

namespace {

// "{}" replaced by each value in turn; other braces stay.
std::string fill_placeholders(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only an adjacent brace pair matches, so the JSON sample in the schedule text keeps its
    // braces. Inserted values are not scanned again, and once the values run out a further {} is
    // copied as it stands.
    if (next < values.size() && text.compare(i, 2, "{}") == 0) {
      out += values[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view pick(const texts::Pair& pair, bool english) { return english ? pair.english : pair.chinese; }

}  // namespace

std::optional<std::string> conversation_block(const std::vector<Turn>& history, bool english) {
  // Turns are filtered before they are counted, so blank texts and other roles do not use up the
  // limit. The pointers refer into history, which outlives this call.
  std::vector<const Turn*> usable;
  for (const Turn& turn : history)
    if ((turn.role == "user" || turn.role == "assistant") && !trim_unicode_space(turn.text).empty())
      usable.push_back(&turn);
  if (usable.empty()) return std::nullopt;
  // With 9 usable turns first is 3, so indexes 3 to 8 are used; with 6 or fewer it is 0. The
  // comparison also keeps the unsigned subtraction from wrapping.
  const std::size_t first = usable.size() > kTurnsUsed ? usable.size() - kTurnsUsed : 0;
  std::string joined;
  for (std::size_t i = first; i < usable.size(); ++i) {
    if (!joined.empty()) joined += "\n\n";
    joined += pick(usable[i]->role == "user" ? texts::kUserLabel : texts::kAssistantLabel, english);
    joined += ": ";
    joined += cut_with_ellipsis(usable[i]->text, kTurnChars);
  }
  return std::string(pick(texts::kEarlierTurnsHeader, english)) + "\n" + joined;
}

Result<std::string> floatbox_prompt(const AskRequest& request) {
  const bool english = english_locale(request.locale);
  // Handled before the prompt is looked at, because a follow-up is built from the history alone
  // and may come with an empty prompt.
  if (request.mode == "followup") {
    std::optional<std::string> block = conversation_block(request.history, english);
    if (!block) return fail(std::string(texts::kNoConversation));
    return std::string(pick(texts::kFollowUpInstructions, english)) + "\n\n" + *block;
  }
  const std::string question = trim_unicode_space(request.prompt);
  if (question.empty()) return fail(std::string(texts::kNothingToSend));
  // Measured after trimming: 8000 characters pass and 8001 fail. The question is refused when too
  // long, while the context parts below are cut.
  if (scalar_count(question) > kMaxQuestionChars) return fail(std::string(texts::kQuestionTooLong));
  // Grammar mode sends just the instructions and the text; history, window, selection and OCR are
  // left out.
  if (request.mode == "grammar") return std::string(pick(texts::kGrammarInstructions, english)) + "\n\n" + question;

  std::vector<std::string> parts;
  const bool schedule = request.mode == "schedule";
  if (schedule) {
    const std::string now = first_scalars(request.now, kNowChars);
    // Only schedule mode needs the time, since its instructions resolve relative dates from it.
    if (now.empty()) return fail(std::string(texts::kNoCurrentTime));
    parts.push_back(
        fill_placeholders(pick(texts::kScheduleInstructions, english), {now, std::to_string(kScheduleItems)}));
  } else {
    parts.emplace_back(pick(texts::kQuestionInstructions, english));
  }
  if (std::optional<std::string> block = conversation_block(request.history, english)) parts.push_back(*block);
  if (request.window) {
    const std::string app = trim_unicode_space(request.window->app);
    const std::string title = trim_unicode_space(request.window->title);
    // An app name alone is not enough: without a title or some text the window part is dropped.
    if (!title.empty() || !trim_unicode_space(request.window->text).empty()) {
      std::string names = app;
      // App "Mail" with title "Inbox" gives "Mail — Inbox"; without an app the title stands alone.
      // The bracket opened in the label is closed after the names.
      if (!title.empty()) names += (names.empty() ? "" : " — ") + title;
      parts.push_back(std::string(pick(texts::kWindowLabel, english)) + names + "]\n" +
                      cut_with_ellipsis(request.window->text, kWindowTextChars));
    }
  }
  if (const std::string selection = trim_unicode_space(request.selection); !selection.empty())
    parts.push_back(std::string(pick(texts::kSelectionLabel, english)) + "\n" +
                    cut_with_ellipsis(selection, kSelectionChars));
  if (request.image) {
    // The prompt gets only a note about the image; the data itself travels in QuestionRun::images.
    if (request.image_kind == "recording")
      parts.push_back(fill_placeholders(pick(texts::kRecordingNote, english), {std::to_string(request.frames)}));
    else if (request.image_kind == "region") parts.emplace_back(pick(texts::kRegionNote, english));
    else parts.emplace_back(pick(texts::kScreenshotNote, english));
  }
  if (const std::string ocr = trim_unicode_space(request.ocr); !ocr.empty())
    parts.push_back(std::string(pick(texts::kOcrLabel, english)) + "\n" + cut_with_ellipsis(ocr, kOcrChars));
  // The question is added in every mode that gets this far, and comes last, after all the context.
  parts.push_back(std::string(pick(schedule ? texts::kScheduleQuestionLabel : texts::kQuestionLabel, english)) + "\n" +
                  question);

  std::string prompt;
  for (const std::string& part : parts) {
    if (!prompt.empty()) prompt += "\n\n";
    prompt += part;
  }
  return prompt;
}

}  // namespace zarp::floatbox
