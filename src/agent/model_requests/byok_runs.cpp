/*
 * Runs one-shot model requests under ids that the caller picks, so that a separate call can stop a
 * run by its id. A request is parsed from JSON, checked for size, registered, and sent together
 * with the stop flag of its registration. ByokRuns holds the flags of active runs and the ids
 * stopped before they were registered, both guarded by its mutex. The flag itself is atomic and
 * shared, so a running request can read it without the lock.
 */
#include "zarp/agent/model_requests/byok_runs.h"

#include "zarp/base/utf8.h"

namespace zarp::agent::models {
namespace {

bool run_id_valid(const std::string& id) { return !id.empty() && id.size() <= kMaxRunIdBytes; }

Result<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  if (!it->is_string()) return fail("invalid type: " + describe_unexpected(*it) + ", expected a string");
  return it->get<std::string>();
}

}  // namespace

ByokRuns& process_byok_runs() {
  static ByokRuns runs;
  return runs;
}

ByokRunRegistration::ByokRunRegistration(ByokRuns& runs, std::string id, std::shared_ptr<std::atomic<bool>> stop)
    : runs_(runs), id_(std::move(id)), stop_(std::move(stop)) {}

ByokRunRegistration::~ByokRunRegistration() {
  // Whoever still holds the flag sees the run as stopped once its registration is gone.
  stop_->store(true);
  std::lock_guard lock(runs_.mutex);
  // A later registration of the same id is left alone.
  if (auto it = runs_.active.find(id_); it != runs_.active.end() && it->second == stop_) runs_.active.erase(it);
}

Result<std::unique_ptr<ByokRunRegistration>> byok_run_register(ByokRuns& runs, const std::string& run_id) {
  if (!run_id_valid(run_id)) return fail(errors::kBadRunId);
  // One lock covers the checks and the insertion, so a concurrent stop either leaves its id to be
  // found here or finds the active entry.
  std::lock_guard lock(runs.mutex);
  if (services::take_cancelled_request(runs.cancelled, run_id)) return fail(errors::kStopped);
  if (runs.active.contains(run_id)) return fail(errors::kDuplicateRunId);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  runs.active.emplace(run_id, stop);
  return std::make_unique<ByokRunRegistration>(runs, run_id, std::move(stop));
}

void byok_run_stop(ByokRuns& runs, const std::string& run_id) {
  if (!run_id_valid(run_id)) return;
  std::lock_guard lock(runs.mutex);
  if (auto it = runs.active.find(run_id); it != runs.active.end()) {
    // The entry stays until the registration is destroyed, so the id cannot be reused while the
    // stopped run winds down.
    it->second->store(true);
    return;
  }
  services::remember_cancelled_request(runs.cancelled, run_id);
}

Result<ByokCompleteRequest> byok_complete_request_from_json(const Json& value) {
  if (!value.is_object())
    return fail("invalid type: " + describe_unexpected(value) + ", expected struct ByokCompleteRequest");
  ByokCompleteRequest request;
  request.run_id = ZARP_TRY(text_member(value, "runId"));
  request.system = ZARP_TRY(text_member(value, "system"));
  request.prompt = ZARP_TRY(text_member(value, "prompt"));
  // An optional member that is null counts as absent, whereas null in a required text member is an
  // error.
  if (auto it = value.find("expectedConfig"); it != value.end() && !it->is_null())
    request.expected_config = ZARP_TRY(byok::byok_endpoint_from_json(*it));
  if (auto it = value.find("history"); it != value.end() && !it->is_null()) {
    if (!it->is_array()) return fail("invalid type: " + describe_unexpected(*it) + ", expected a sequence");
    for (const Json& turn : *it) {
      if (!turn.is_object())
        return fail("invalid type: " + describe_unexpected(turn) + ", expected struct ConversationTurn");
      request.history.push_back({ZARP_TRY(text_member(turn, "role")), ZARP_TRY(text_member(turn, "text"))});
    }
  }
  if (auto it = value.find("modelOptions"); it != value.end() && !it->is_null()) request.model_options = *it;
  return request;
}

Result<std::string> byok_complete(const ModelPlaces& places, ByokRuns& runs, const ByokCompleteRequest& request) {
  // Limits count Unicode scalars, not bytes: a prompt of 8000 passes, 8001 does not. An empty
  // system text is allowed. Refusing before registration leaves the id untouched.
  if (trim_unicode_space(request.prompt).empty() || scalar_count(request.prompt) > 8000 ||
      scalar_count(request.system) > 4000)
    return fail(errors::kNothingToSend);
  // The registration must live until the last stop check below; its destructor frees the id on
  // every return path.
  auto registration = ZARP_TRY(byok_run_register(runs, request.run_id));
  if (registration->stopped()) return fail(errors::kStopped);
  OneShotModelRequest one_shot{request.system,        request.history,         request.prompt,
                               request.model_options, request.expected_config, 4000};
  auto answer = model_complete_once(places, one_shot, registration->stop_flag());
  // A stop that came while the request ran wins over its outcome.
  if (registration->stopped()) return fail(errors::kStopped);
  return answer;
}

}  // namespace zarp::agent::models
