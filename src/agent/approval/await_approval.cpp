/*
 * Puts one permission request before the user and blocks the calling thread until there is an
 * outcome. The request is registered in the pending table, announced through the sink, and then
 * awaited on a channel in short slices, so that a stop or a dropped run is noticed between reads.
 * Whichever way the wait ends, the entry is removed before the outcome is built. The stop flag and
 * the pending table are shared with other threads, which is why both are looked at repeatedly.
 */
#include "zarp/agent/approval/await_approval.h"

#include <vector>

#include "zarp/agent/process/agent_output.h"

namespace zarp::agent::approval {
namespace {

using Clock = std::chrono::steady_clock;

// The result points into the given object and is valid only as long as that object lives
// unchanged.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

std::string text_member(const Json* object, std::string_view key) {
  const Json* value = object != nullptr ? member(*object, key) : nullptr;
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

Json cancelled() { return Json{{"outcome", Json{{"outcome", "cancelled"}}}}; }

// The first pick always fills optionId, and the list is added only for several. Picks "reject",
// "allow" give optionId "reject" and optionIds with both.
Json selected(const std::vector<std::string>& picked) {
  if (picked.empty()) return cancelled();
  Json outcome{{"outcome", "selected"}, {"optionId", picked.front()}};
  if (picked.size() > 1) outcome["optionIds"] = picked;
  return Json{{"outcome", std::move(outcome)}};
}

}  // namespace

Json await_approval(PendingPermissions& pending, const ApprovalSink& emit, const std::string& run_id,
                    const std::atomic<bool>& stop, const Json& request, const ApprovalTiming& timing) {
  if (stop.load(std::memory_order_acquire)) return cancelled();
  const std::string request_id = temp_name_new();

  std::vector<std::string> option_ids;
  std::vector<Json> options;
  if (const Json* offered = member(request, "options"); offered != nullptr && offered->is_array()) {
    for (const Json& option : *offered) {
      // Options without a usable id are still shown in the event, but they do not enter the list
      // of ids an answer may name.
      options.push_back(option);
      if (const Json* id = member(option, "optionId"); id != nullptr && id->is_string())
        option_ids.push_back(id->get<std::string>());
    }
  }
  // Nothing the user could pick: there is nothing to ask.
  if (option_ids.empty()) return cancelled();

  const Json* multiple_value = member(request, "multiple");
  // Only the JSON value true counts; 1 or "true" leaves this a single choice.
  const bool multiple = multiple_value != nullptr && *multiple_value == Json(true);
  auto [sender, receiver] = permission_channel();
  // Registration has to precede the event, because another thread may answer as soon as the event
  // is out and must find the entry.
  pending.add(request_id, PendingPermission{sender, run_id, option_ids, multiple});

  const Json* tool_call = member(request, "toolCall");
  if (tool_call != nullptr && !tool_call->is_object()) tool_call = nullptr;
  const Json* raw_input = tool_call != nullptr ? member(*tool_call, "rawInput") : nullptr;
  if (emit) {
    emit(ApprovalRequestEvent{run_id, request_id, text_member(tool_call, "title"), text_member(tool_call, "name"),
                              raw_input != nullptr ? dump_json(*raw_input) : std::string(), std::move(options),
                              multiple});
  }

  std::optional<std::vector<std::string>> answer;
  const Clock::time_point start = Clock::now();
  // Time is checked before a slice starts, so the wait can overrun the limit by up to about one
  // slice. With the defaults that is 200 ms on top of two minutes.
  while (Clock::now() - start < timing.limit) {
    answer = receiver->receive_for(timing.slice);
    if (answer) break;
    // The answer was checked first, so one received in this slice counts even if the run was
    // stopped meanwhile.
    if (stop.load(std::memory_order_acquire)) break;
    // The entry is gone without an answer read: the run's requests were
    // dropped (their channels closed), or an answer landed just now.
    if (!pending.contains(request_id)) {
      answer = receiver->receive_for(std::chrono::milliseconds(0));
      break;
    }
  }
  pending.remove(request_id);
  // An answer accepted between the last look and the removal above was
  // confirmed to the user: it counts.
  if (!answer && !stop.load(std::memory_order_acquire)) answer = receiver->receive_for(std::chrono::milliseconds(0));

  if (!answer) {
    // Expiry is announced for a timeout and for dropped requests, but not for a stopped run.
    if (!stop.load(std::memory_order_acquire) && emit) emit(ApprovalExpiredEvent{run_id, request_id});
    return cancelled();
  }
  return selected(*answer);
}

// A cancelled outcome or a value of another shape gives the empty text. For several picks this is
// the first one.
std::string approval_option(const Json& outcome) {
  const Json* inner = member(outcome, "outcome");
  return text_member(inner, "optionId");
}

}  // namespace zarp::agent::approval
