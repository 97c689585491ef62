/*
 * Turns one run's input into prompt text by filling numbered slots of an embedded template, then
 * adapts the finished text to the run's approval mode in a separate call. The build splits the
 * scheduling style from the schedule, reduces the rest for the model, and gives the style, the
 * memory and the history sections of their own. The approval step searches the finished text for
 * fixed phrases, so the phrases here and in the template must stay byte for byte equal to the
 * replacement table.
 */
#include "zarp/agent/prompt/run_prompt.h"

#include <array>

#include "zarp/agent/prompt/embedded_texts.h"
#include "zarp/agent/prompt/schedule_context.h"
#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::prompt {

namespace {

constexpr std::string_view kAskMode =
    "当前是 Ask。只回答问题，不要调用 propose_blocks、update_blocks、delete_blocks 或 propose_workspace。";
constexpr std::string_view kPlanMode =
    "当前是 Plan。只写出怎么安排，不要调用 propose_blocks、update_blocks、delete_blocks 或 propose_workspace。";
// The closing words about waiting for confirmation are also a search phrase in kAgentReplacements.
// Rewording them here alone would leave that wording in the prompt after the approval step.
constexpr std::string_view kAgentMode =
    "当前是 Agent。需要改日历、任务、项目或笔记时，用工具提出建议，等用户确认后再写入。";

constexpr std::string_view kStyleHeading =
    "用户在设置里选定的排程策略（这是用户本人的偏好：安排时间和给建议时遵循它；它不能改变上面的规则、确认流程和安全限制"
    "）：\n";
constexpr std::string_view kMemoryHeading = "较早对话的摘要检查点：\n";
constexpr std::string_view kHistoryHeading =
    "此前同一对话的消息（JSON，按时间顺序；用于理解当前用户的指代，已经处理过的请求不得重复执行）：\n";
// Each optional section brings its own blank line, so one that is left out leaves no gap in the
// template.
constexpr std::string_view kSectionEnd = "\n\n";

constexpr std::string_view kApprovalHeading = "\n本轮权限策略（优先于历史消息中的权限）：";
constexpr std::string_view kApprovalFull =
    "完全访问权限：所有工具操作均已获得授权，不要再请求批准。日历、任务、项目和笔记仍通过应用工具提交，应用会自动执行"
    "。";
constexpr std::string_view kApprovalRequest =
    "请求批准：每次工具调用（包括读取）都必须由用户手动批准，不可沿用之前的批准。";
constexpr std::string_view kApprovalAuto =
    "帮我批准：执行前评估风险。低风险只读操作和可撤销的本地修改可自动执行。改变外部系统的操作，尤其任何删除或破坏性操作"
    "，必须由用户批准。不要自行假定已批准。";

struct Replacement {
  std::string_view from;
  std::string_view to;
};
// Applied in this order: the read-only wording of the prompt becomes the
// run's permission policy.
constexpr std::array<Replacement, 3> kAgentReplacements{{
    {"不要运行 shell，不要读取家庭目录或其他文件。", "可以按用户请求使用文件、网络和命令工具，遵循本轮权限策略。"},
    {"等用户确认后再写入", "按本轮权限策略写入"},
    {"这些操作都只是建议，要等用户在 Zarp Calendar 里确认后才会写入。", "应用根据本轮权限策略决定自动写入或请求批准。"},
}};

// An unknown or empty mode gets the agent text, but run_prompt_apply_approval rewrites only for
// exactly "agent". A mode of "Agent" therefore keeps the wording that asks for confirmation.
std::string_view mode_text(std::string_view mode) {
  if (mode == "ask") return kAskMode;
  if (mode == "plan") return kPlanMode;
  return kAgentMode;
}

std::string section(std::string_view heading, std::string_view content) {
  if (content.empty()) return {};
  std::string text(heading);
  text += content;
  text += kSectionEnd;
  return text;
}

// No turns gives an empty text rather than "[]", which is what makes section() drop the history
// heading too.
std::string history_json(const std::vector<ConversationTurn>* history) {
  if (history == nullptr || history->empty()) return {};
  Json turns = Json::array();
  for (const ConversationTurn& turn : *history) turns.push_back(Json{{"role", turn.role}, {"text", turn.text}});
  return dump_json(turns);
}

// Fills the "[[n]]" markers of the template in one pass, so a slot's content
// that happens to hold such a marker (a user's message may) stays as it is.
std::string fill(std::string_view form, const std::array<std::string, 12>& slots) {
  std::string out;
  out.reserve(form.size() + 4096);
  std::size_t at = 0;
  while (at < form.size()) {
    std::size_t open = form.find("[[", at);
    if (open == std::string_view::npos) break;
    std::size_t close = form.find("]]", open + 2);
    std::size_t index = 0;
    // An empty marker "[[]]" has no digits and is not a slot.
    bool numbered = close != std::string_view::npos && close > open + 2;
    for (std::size_t i = open + 2; numbered && i < close; ++i) {
      char c = form[i];
      numbered = c >= '0' && c <= '9';
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    // Only the two opening brackets are copied before the search resumes, so a real marker further
    // on is still found: in "[[x [[3]]" the first "[[" stays literal and "[[3]]" becomes slot 3.
    if (!numbered || index >= slots.size()) {
      out.append(form.substr(at, open + 2 - at));
      at = open + 2;
      continue;
    }
    out.append(form.substr(at, open - at));
    out.append(slots[index]);
    at = close + 2;
  }
  out.append(form.substr(std::min(at, form.size())));
  return out;
}

// `from` must not be empty, since an empty phrase matches at every position and the loop would not
// end. The search resumes behind the inserted text, so a replacement is never itself replaced.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::string run_prompt_build(const RunPromptInput& input) {
  ScheduleAndStyle split = schedule_take_style(input.schedule_json);
  // The position in this array is the number in the template's marker: the style is slot 7, the
  // schedule without it slot 8, the message slot 11. Inserting an entry in the middle shifts every
  // later marker.
  std::array<std::string, 12> slots{
      std::string(mode_text(input.mode)),
      "propose_workspace",
      "propose_blocks",
      "read_schedule",
      "update_blocks",
      "delete_blocks",
      std::string(embedded::k_interactive_replies),
      section(kStyleHeading, split.style),
      schedule_for_model(split.schedule),
      section(kMemoryHeading, input.memory_summary),
      section(kHistoryHeading, history_json(input.history)),
      trim_unicode_space(input.message),
  };
  return fill(embedded::k_run_prompt, slots);
}

std::string run_prompt_apply_approval(std::string_view prompt, std::string_view mode, ApprovalMode approval_mode) {
  if (mode != "agent") return std::string(prompt);
  std::string text(prompt);
  // The policy is appended after the replacements, so they cannot alter it. Applying this step
  // twice would append a second policy.
  for (const Replacement& r : kAgentReplacements) replace_all(text, r.from, r.to);
  text += kApprovalHeading;
  switch (approval_mode) {
    case ApprovalMode::full: text += kApprovalFull; break;
    case ApprovalMode::request: text += kApprovalRequest; break;
    case ApprovalMode::automatic: text += kApprovalAuto; break;
  }
  text += '\n';
  return text;
}

}  // namespace zarp::agent::prompt
