#include "zarp/services/permission_state.h"

#include <atomic>
#include <map>

#include "zarp/services/permission_changes.h"

namespace zarp::services {

namespace {

// Set by the first location request that finds the state undecided: the
// system's location prompt is shown once a run, the guide after that.
std::atomic<bool> location_prompt_used{false};

// A member counts only when it is a boolean.
bool flag(const Json& object, const char* key, bool wanted) {
  auto member = object.find(key);
  return member != object.end() && member->is_boolean() && member->get<bool>() == wanted;
}

std::string reminders_state(const PermissionSources& sources) {
  Result<Json> answer = sources.reminders("status");
  if (!answer.ok()) return "unknown";
  const Json& object = *answer;
  if (!object.is_object()) return "notDetermined";
  if (flag(object, "available", false)) return "unsupported";
  if (flag(object, "authorized", true)) return "granted";
  if (flag(object, "denied", true)) return "denied";
  return "notDetermined";
}

std::string state_of_number(std::int32_t status) { return permission_status_text(status); }

}  // namespace

bool is_permission_kind(std::string_view kind) {
  for (auto known : kPermissionKinds)
    if (known == kind) return true;
  return false;
}

std::string notification_state_word(std::string_view word) {
  if (word == "authorized") return "granted";
  if (word == "denied" || word == "notDetermined") return std::string(word);
  return "unsupported";
}

std::string permission_state(const std::string& kind, const PermissionSources& sources) {
  if (kind == "reminders") return reminders_state(sources);
  if (kind == "notifications") {
    Result<std::string> word = sources.notifications(false);
    return word.ok() ? notification_state_word(*word) : "unknown";
  }
  // A kind with a NUL inside cannot reach the native module as a C string.
  if (kind.find('\0') != std::string::npos) return "unknown";
  return state_of_number(sources.native_status(kind));
}

Json permission_status_map(const PermissionSources& sources) {
  // One after another, in the table's order; the object lists them by name.
  std::map<std::string, std::string> states;
  for (auto kind : kPermissionKinds) states[std::string(kind)] = permission_state(std::string(kind), sources);
  Json out = Json::object();
  for (const auto& [kind, state] : states) out[kind] = state;
  return out;
}

Result<std::string> permission_request_body(const std::string& kind, const Json& texts,
                                            const PermissionSources& sources) {
  if (!is_permission_kind(kind)) return fail(std::string(texts::kUnknownPermission));
  const std::string state = permission_state(kind, sources);
  if (state == "granted" || state == "unsupported") return state;

  auto prompt = [&]() -> Result<std::string> { return state_of_number(ZARP_TRY(sources.prompt(kind))); };
  auto guide = [&]() -> Result<std::string> {
    ZARP_TRY_STATUS(sources.guide(kind, dump_json(texts)));
    return std::string("guiding");
  };

  if (state != "notDetermined") return guide();
  if (kind == "location") return location_prompt_used.exchange(true) ? guide() : prompt();
  if (kind == "microphone") return prompt();
  if (kind == "reminders") {
    (void)sources.reminders("connect");  // its outcome shows in the state read next
    return permission_state(kind, sources);
  }
  if (kind == "notifications") return notification_state_word(ZARP_TRY(sources.notifications(true)));
  return guide();
}

void reset_location_prompt_for_tests() { location_prompt_used = false; }

}  // namespace zarp::services
