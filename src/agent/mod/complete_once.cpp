/*
 * Gets a single answer to a prompt under a system text. The text limits are tested first, so a
 * refused request neither registers its run id nor sends anything. After that run_stoppable hands
 * its stop flag to either an agent run or a model request, and a stop replaces whatever answer
 * came back.
 */
#include <array>

#include "request_members.h"
#include "stoppable_call.h"
#include "zarp/agent/mod/model_calls.h"
#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::mod {
namespace {

using records::Member;
using records::Presence;

// Limits in characters, both ends included: a prompt of 24,000 is accepted, one of 24,001 is not.
constexpr std::size_t kMaxPromptChars = 24'000;
constexpr std::size_t kMaxSystemChars = 4'000;
constexpr std::size_t kMaxAnswerChars = 4'000;

// `runId` is required here, so these calls are always registered and never use run_stoppable's
// private flag.
constexpr std::array<Member<CompleteOnceRequest>, 6> kCompleteOnceMembers{{
    {"runId", Presence::required, records::read_field<&CompleteOnceRequest::run_id>},
    {"system", Presence::required, records::read_field<&CompleteOnceRequest::system>},
    {"prompt", Presence::required, records::read_field<&CompleteOnceRequest::prompt>},
    {"agentId", Presence::optional, records::read_field<&CompleteOnceRequest::agent_id>},
    {"expectedByok", Presence::optional, records::read_nullable_with<&CompleteOnceRequest::expected, &endpoint_read>},
    {"modelOptions", Presence::optional, records::read_with<&CompleteOnceRequest::model_options, &model_options_read>},
}};

}  // namespace

Result<CompleteOnceRequest> complete_once_request_read(const Json& value) {
  return records::read_record<CompleteOnceRequest>(value, "CompleteOnceRequest", kCompleteOnceMembers);
}

Result<std::string> agent_complete_once(const ModelCallPlaces& places, models::ByokRuns& runs,
                                        const CompleteOnceRequest& request) {
  // Trimming only serves the test for emptiness; the prompt is counted and sent with its outer
  // white space. An empty system text passes. All three refusals share one error text.
  if (trim_unicode_space(request.prompt).empty() || scalar_count(request.prompt) > kMaxPromptChars ||
      scalar_count(request.system) > kMaxSystemChars)
    return fail(std::string(errors::kNothingToSend));
  return run_stoppable<std::string>(runs, request.run_id, [&](const StopFlag& stop) -> Result<std::string> {
    if (request.agent_id) {
      // The agent is asked once; it reads the same flag and stops its process.
      return oneshot::agent_once_answer(places.once, *request.agent_id, request.system + "\n\n" + request.prompt, *stop,
                                        request.model_options);
    }
    // Only this path takes kMaxAnswerChars and `expected`; the agent call is given neither.
    models::OneShotModelRequest one_shot{request.system, {}, request.prompt, request.model_options, request.expected,
                                         kMaxAnswerChars};
    return models::model_complete_once(places.models, one_shot, stop);
  });
}

}  // namespace zarp::agent::mod
