// The one prompt text of an agent run: what the application is, which of its
// tools to use for what, how to read the schedule context, what the chat mode
// and the approval mode allow, and what the user said. Built in two steps
// because the run start learns the effective approval mode only after the
// text is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarp::agent::prompt {

// One earlier message of the same conversation.
struct ConversationTurn {
  std::string role;
  std::string text;
};

struct RunPromptInput {
  std::string_view message;                                // trimmed of Unicode white space here
  std::string_view schedule_json;                          // as the front end sent it
  std::string_view mode;                                   // chat mode: "ask", "plan", anything else is agent
  std::string_view memory_summary;                         // empty: no memory section
  const std::vector<ConversationTurn>* history = nullptr;  // null or empty: no history section
};

// The prompt before the approval step.
std::string run_prompt_build(const RunPromptInput& input);

// The approval mode a run ends up with after its checks.
enum class ApprovalMode {
  full,       // every tool call is authorised
  request,    // the user approves each call by hand
  automatic,  // low-risk calls go ahead, the rest need the user
};

// In agent mode (exactly "agent") the prompt's read-only wording gives way to
// the run's approval policy everywhere in the text, the user's words and the
// history included, and the policy line of `approval_mode` follows. Other
// chat modes come back unchanged.
std::string run_prompt_apply_approval(std::string_view prompt, std::string_view mode, ApprovalMode approval_mode);

}  // namespace zarp::agent::prompt
