/*
 * Converts tray events and plugin timers between JSON and their structs, and decides whether a
 * timer is usable and which key names it. Reading goes member by member through small helpers that
 * return a Result, so a missing required member or a wrong type ends the conversion with an error
 * instead of a half-filled struct. Writing puts out every member, with null for an empty optional,
 * so readers of the output can count on a fixed shape. Range rules for timers are not part of
 * reading: plugin_focus_from_json accepts any status text, and plugin_focus_valid has to be asked
 * separately.
 */
#include "zarp/tray/records.h"

#include "zarp/base/json_read.h"

namespace zarp::tray {

namespace {

// An absent member and an explicit null both give an empty optional. A value of another type is
// still an error, so "color":3 fails the whole record instead of being dropped.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  std::string text = ZARP_TRY(json_as<std::string>(*it));
  return std::optional<std::string>(std::move(text));
}

// Checks presence alone; the type check, and with it the treatment of null, is left to json_as.
// The key goes into the message so that the sender can see which member was missing.
template <typename T>
Result<T> required(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  return json_as<T>(*it);
}

// Takes a pointer so that "not there" can be passed as nullptr, which is how
// plugin_focus_from_json marks a member it did not find.
template <typename T>
Result<std::optional<T>> optional_value(const Json* value) {
  if (value == nullptr || value->is_null()) return std::optional<T>();
  T v = ZARP_TRY(json_as<T>(*value));
  return std::optional<T>(v);
}

Json or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Result<TrayEvent> tray_event_from_json(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_unexpected(value) + ", expected struct TrayEvent");
  TrayEvent e;
  e.id = ZARP_TRY(required<std::string>(value, "id"));
  e.title = ZARP_TRY(required<std::string>(value, "title"));
  e.date = ZARP_TRY(required<std::string>(value, "date"));
  e.start_min = ZARP_TRY(required<std::uint32_t>(value, "startMin"));
  // Minutes count from midnight of the event's date and have no upper limit here: 1500 is 01:00 on
  // the next day. The order of start and end is not checked either; event_window does that.
  e.end_min = ZARP_TRY(required<std::uint32_t>(value, "endMin"));
  e.local = ZARP_TRY(required<bool>(value, "local"));
  e.start_instant = ZARP_TRY(optional_text(value, "startInstant"));
  e.end_instant = ZARP_TRY(optional_text(value, "endInstant"));
  e.link = ZARP_TRY(optional_text(value, "link"));
  // Provider and category have no empty state in the struct, so absent and null both become "" and
  // are written back as "", not as null.
  e.provider = ZARP_TRY(optional_text(value, "provider")).value_or("");
  e.category = ZARP_TRY(optional_text(value, "category")).value_or("");
  e.color = ZARP_TRY(optional_text(value, "color"));
  return e;
}

Json tray_event_write(const TrayEvent& e) {
  return Json{{"id", e.id},
              {"title", e.title},
              {"date", e.date},
              {"startMin", e.start_min},
              {"endMin", e.end_min},
              {"startInstant", or_null(e.start_instant)},
              {"endInstant", or_null(e.end_instant)},
              {"link", or_null(e.link)},
              {"local", e.local},
              {"provider", e.provider},
              {"category", e.category},
              {"color", or_null(e.color)}};
}

Result<PluginFocus> plugin_focus_from_json(const Json& value) {
  // The order of these names is also the order of the array form, and the indexes used below
  // depend on it. Moving a name changes what an incoming array means.
  static constexpr const char* kMembers[] = {"pluginId", "contributionId", "instanceId", "workspaceEpoch",
                                             "title",    "status",         "deadline",   "remainingMs"};
  // Both input forms fill this one table of pointers into the caller's JSON, so the reading below
  // is written once. A slot left at nullptr means the member was absent.
  const Json* members[8] = {};
  if (value.is_array()) {
    // The array form cannot leave out trailing members, because position is all that tells them
    // apart. An optional one has to be sent as null.
    if (value.size() != 8)
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct PluginFocus with 8 elements");
    for (std::size_t i = 0; i < 8; ++i) members[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < 8; ++i) {
      auto it = value.find(kMembers[i]);
      if (it != value.end()) members[i] = &*it;
    }
  } else {
    return fail("invalid type: " + describe_unexpected(value) + ", expected struct PluginFocus");
  }
  auto text_at = [&](std::size_t i) -> Result<std::optional<std::string>> {
    return optional_value<std::string>(members[i]);
  };
  // Turns an empty slot into the "missing field" error before the pointer is dereferenced for
  // title, status and remainingMs.
  auto needed = [&](std::size_t i) -> Result<const Json*> {
    if (members[i] == nullptr) return fail(std::string("missing field `") + kMembers[i] + "`");
    return members[i];
  };
  PluginFocus f;
  f.plugin_id = ZARP_TRY(text_at(0));
  f.contribution_id = ZARP_TRY(text_at(1));
  f.instance_id = ZARP_TRY(text_at(2));
  f.workspace_epoch = ZARP_TRY(optional_value<std::uint64_t>(members[3]));
  f.title = ZARP_TRY(json_as<std::string>(*ZARP_TRY(needed(4))));
  f.status = ZARP_TRY(json_as<std::string>(*ZARP_TRY(needed(5))));
  f.deadline = ZARP_TRY(optional_value<std::int64_t>(members[6]));
  f.remaining_ms = ZARP_TRY(json_as<std::int64_t>(*ZARP_TRY(needed(7))));
  return f;
}

Json plugin_focus_write(const PluginFocus& f) {
  return Json{{"pluginId", or_null(f.plugin_id)},
              {"contributionId", or_null(f.contribution_id)},
              {"instanceId", or_null(f.instance_id)},
              {"workspaceEpoch", f.workspace_epoch ? Json(*f.workspace_epoch) : Json(nullptr)},
              {"title", f.title},
              {"status", f.status},
              {"deadline", f.deadline ? Json(*f.deadline) : Json(nullptr)},
              {"remainingMs", f.remaining_ms}};
}

// A paused timer stands on remaining_ms alone, while a running one also needs a deadline, since
// its time left is worked out from that. The range check applies to both, with 0 and
// kMaxRemainingMs themselves allowed.
bool plugin_focus_valid(const PluginFocus& f) {
  if (f.status != "running" && f.status != "paused") return false;
  if (f.remaining_ms < 0 || f.remaining_ms > kMaxRemainingMs) return false;
  return f.status != "running" || f.deadline.has_value();
}

// With workspace epoch 4 and instance "i" the key is "4:i"; without an epoch it is just "i". A
// missing instance counts as an empty string, so epoch 4 alone gives "4:".
std::string plugin_focus_key(const PluginFocus& f) {
  const std::string instance = f.instance_id.value_or("");
  return f.workspace_epoch ? std::to_string(*f.workspace_epoch) + ":" + instance : instance;
}

}  // namespace zarp::tray
