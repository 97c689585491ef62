/*
 * Answers the calls a plugin's page makes to the host. plugin_bridge checks the page's address and
 * its runtime entry, then routes the call: runtime.ready moves a loading entry to running,
 * runtime.started marks it ready, and other methods pass through handle_bridge_request to
 * dispatch. Entries live in host.runtimes and are touched under runtimes_mutex, which is released
 * for engine queries and for publishing surfaces. An entry pointer therefore lasts no longer than
 * the lock it was found under.
 */
#include "zarp/plugin_webview/plugin_bridge.h"

#include <algorithm>
#include <future>
#include <memory>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/plugin_store.h"
#include "zarp/plugin_webview/strict_record.h"

namespace zarp::plugin_webview {
namespace {

using records::Member;
using records::Presence;
using records::read_field;

constexpr std::size_t kRecentAnswers = 128;
constexpr std::size_t kMaxLogLines = 50;
constexpr std::size_t kMaxLogBytes = 1000;
// Doubles hold each integer up to 2^53 exactly, so sequences below it survive a trip through
// JavaScript numbers.
constexpr std::uint64_t kMaxSequence = 9'007'199'254'740'992;  // 2^53

// Takes any JSON as it is; the shape of `params` is left to each method in dispatch.
Result<Json> any_value(const Json& v) { return v; }

constexpr std::array<Member<BridgeRequest>, 3> kRequestMembers{{
    {"sequence", Presence::required, read_field<&BridgeRequest::sequence>},
    {"method", Presence::required, read_field<&BridgeRequest::method>},
    {"params", Presence::required, records::read_with<&BridgeRequest::params, any_value>},
}};

struct ReadParams {
  std::string key;
};
struct WriteParams {
  std::string key;
  Json value;
  // The storage revision the writer last saw; it must equal the current one for the write to go
  // through.
  std::uint64_t revision = 0;
};
struct LogParams {
  std::string message;
};
constexpr std::array<Member<ReadParams>, 1> kReadMembers{{{"key", Presence::required, read_field<&ReadParams::key>}}};
constexpr std::array<Member<WriteParams>, 3> kWriteMembers{{
    {"key", Presence::required, read_field<&WriteParams::key>},
    {"value", Presence::required, records::read_with<&WriteParams::value, any_value>},
    {"revision", Presence::required, read_field<&WriteParams::revision>},
}};
constexpr std::array<Member<LogParams>, 1> kLogMembers{
    {{"message", Presence::required, read_field<&LogParams::message>}}};

// Objects with their members in byte order of their names, recursively.
Json sorted(const Json& v) {
  // Arrays keep their order, since it carries meaning; just the objects inside them are sorted.
  // {"b":1,"a":[{"d":2,"c":3}]} becomes {"a":[{"c":3,"d":2}],"b":1}.
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& item : v) out.push_back(sorted(item));
    return out;
  }
  if (!v.is_object()) return v;
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = sorted(v.at(key));
  return out;
}

bool valid_key(std::string_view key) { return !key.empty() && key.size() <= 64 && is_name_text(key); }

bool granted(const RuntimeEntry& e, std::string_view permission) {
  return std::find(e.grants.begin(), e.grants.end(), permission) != e.grants.end();
}

// An empty `state` matches an entry in any state. The caller must hold runtimes_mutex for as long
// as it uses the returned pointer.
RuntimeEntry* by_label(PluginWebviews& host, const std::string& label, std::string_view state = {}) {
  for (auto& [key, e] : host.runtimes)
    if (e.label == label && (state.empty() || e.state == state)) return &e;
  return nullptr;
}

// The caller's web view must show exactly its own page, asked on the main
// thread and waited for at most kUrlQueryLimit.
Status check_origin(PluginWebviews& host, const std::string& caller) {
  // The callback shares ownership of the promise because it may run after the wait below has given
  // up and this function has returned.
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  auto once = std::make_shared<std::once_flag>();
  host.engine.current_url(caller, [answer, once](std::optional<std::string> url) {
    // Setting a promise twice throws, so a second answer from the engine is dropped.
    std::call_once(*once, [&] { answer->set_value(std::move(url)); });
  });
  if (future.wait_for(kUrlQueryLimit) != std::future_status::ready) return code(errors::kOriginDenied);
  const std::optional<std::string> url = future.get();
  if (!url || *url != page_address(caller)) return code(errors::kOriginDenied);
  return ok();
}

// Moves a loading runtime to running once its web process is known to be its own and within
// limits. The state is checked twice because the mutex is released while the engine samples
// processes; the entry may be gone or changed by then.
Result<Json> runtime_ready(PluginWebviews& host, const std::string& caller) {
  {
    std::lock_guard lock(host.runtimes_mutex);
    if (by_label(host, caller, states::kLoading) == nullptr) return code(errors::kReadyDenied);
  }
  if (!host.engine.exists(caller)) return code(errors::kSessionClosed);
  const ProcessSample own = ZARP_TRY(host.engine.sample(caller));
  for (const std::string& label : host.engine.window_labels()) {
    if (label == caller) continue;
    const ProcessSample other = ZARP_TRY(host.engine.sample(label));
    // An equal pid means that another window runs in the same web process, so the plugin would not
    // be isolated from it.
    if (other.pid == own.pid) return code(errors::kProcessSharedDenied);
  }
  std::lock_guard lock(host.runtimes_mutex);
  RuntimeEntry* entry = by_label(host, caller, states::kLoading);
  if (entry == nullptr) return code(errors::kReadyDenied);
  entry->sample = own;
  // When the limits are exceeded this returns before the state changes, so the entry stays in
  // loading.
  ZARP_TRY_STATUS(check_process_limits(entry->monitor, own, host.clock.now()));
  entry->state = states::kRunning;
  return Json(nullptr);
}

// Accepted only in the running state, which means after runtime.ready has succeeded. The inner
// scope drops the mutex before the surfaces are published.
Result<Json> runtime_started(PluginWebviews& host, const std::string& caller) {
  {
    std::lock_guard lock(host.runtimes_mutex);
    RuntimeEntry* entry = by_label(host, caller, states::kRunning);
    if (entry == nullptr) return code(errors::kStartedDenied);
    entry->ready = true;
  }
  publish_plugin_surfaces(host);
  return Json(nullptr);
}

// Runs one admitted request; the caller holds runtimes_mutex and has checked sequence and rate.
// Unknown methods are refused first, so whatever falls through the branches to the end is
// storage.write.
Result<Json> dispatch(PluginWebviews& host, RuntimeEntry& e, const BridgeRequest& r) {
  static const std::array<std::string_view, 5> kMethods{"runtime.ping", "runtime.log", "storage.read", "storage.write",
                                                        "ui.present"};
  if (std::find(kMethods.begin(), kMethods.end(), r.method) == kMethods.end()) return code(errors::kMethodDenied);
  if ((r.method == "storage.read" || r.method == "storage.write") && !granted(e, "storage"))
    return code(errors::kPermissionDenied);
  if (r.method == "ui.present") {
    const Json* surface = r.params.is_object() ? find_member(r.params, "surface") : nullptr;
    const std::string_view name = surface && surface->is_string() ? surface->get_ref<const std::string&>() : "";
    // The permission needed depends on the surface named in the request, so the name is read
    // before the projection is validated as a whole.
    const std::string_view permission = surface_permission(name);
    if (permission.empty()) return code(errors::kInvalidProjection);
    if (!granted(e, permission)) return code(errors::kPermissionDenied);
    Projection projection = ZARP_TRY(validate_projection(r.params, e.package.manifest));
    e.projection_counter += 1;
    // A new projection for a surface replaces the earlier one.
    e.projections[projection.surface] = std::move(projection);
    Json answer = Json::object();
    answer["revision"] = e.storage_revision;
    return answer;
  }
  if (r.method == "runtime.ping") {
    Json answer = Json::object();
    answer["sequence"] = r.sequence;
    const MonoTime now = host.clock.now();
    // Clamped at zero because a negative count would turn into a huge unsigned number. Created at
    // 1,000 ms and asked at 3,500 ms gives 2500.
    answer["elapsedMs"] = static_cast<std::uint64_t>(
        now > e.created ? std::chrono::duration_cast<std::chrono::milliseconds>(now - e.created).count() : 0);
    return answer;
  }
  if (r.method == "runtime.log") {
    auto log = read_strict_record(r.params, "Log", kLogMembers);
    if (!log.ok()) return code(errors::kInvalidRequest);
    if (log->message.size() > kMaxLogBytes) return code(errors::kLogTooLarge);
    e.log.push_back(std::move(log->message));
    // Keeps the newest lines: the 51st pushes out the first.
    if (e.log.size() > kMaxLogLines) e.log.erase(e.log.begin());
    return Json(nullptr);
  }
  if (r.method == "storage.read") {
    auto read = read_strict_record(r.params, "Read", kReadMembers);
    if (!read.ok()) return code(errors::kInvalidRequest);
    if (!valid_key(read->key)) return code(errors::kInvalidKey);
    Json answer = Json::object();
    answer["revision"] = e.storage_revision;
    const Json* value = find_member(e.storage, read->key);
    // A key that is not stored answers null, just like a stored null.
    answer["value"] = value ? *value : Json(nullptr);
    return answer;
  }
  auto write = read_strict_record(r.params, "Write", kWriteMembers);
  if (!write.ok()) return code(errors::kInvalidRequest);
  // Guards against lost updates. With the revision at 4, a write carrying 4 succeeds and makes it
  // 5; a second write still carrying 4 is a conflict and must read again.
  if (!valid_key(write->key) || write->revision != e.storage_revision) return code(errors::kStateConflict);
  // All changes go into a copy, so a failed limit check or disk write leaves the stored data and
  // revision as they were.
  Json copy = e.storage;
  copy[write->key] = write->value;
  if (copy.size() > kMaxDataMembers) return code(errors::kStorageLimit);
  copy = sorted(copy);
  if (dump_json(copy).size() > kMaxDataBytes) return code(errors::kStorageLimit);
  // The data is written out before memory changes, so the entry does not run ahead of its file.
  // Without a binding the data stays in memory alone.
  if (e.binding) ZARP_TRY_STATUS(write_plugin_data(*e.binding, copy, e.storage_revision + 1));
  e.storage = std::move(copy);
  e.storage_revision += 1;
  Json answer = Json::object();
  answer["revision"] = e.storage_revision;
  return answer;
}

Result<Json> handle_bridge_request(PluginWebviews& host, const std::string& caller, const BridgeRequest& r) {
  // The text has a fixed member order, so the size limit and the replay comparison do not depend
  // on how the page ordered its object.
  const std::string text = bridge_request_text(r);
  if (text.size() > kMaxRequestBytes) return code(errors::kMessageTooLarge);
  std::lock_guard lock(host.runtimes_mutex);
  RuntimeEntry* entry = by_label(host, caller, states::kRunning);
  if (entry == nullptr) return code(errors::kSessionClosed);
  RuntimeEntry& e = *entry;
  if (!binding_is_current(host, e)) return code(errors::kLocalScopeExpired);
  const MonoTime now = host.clock.now();
  // Comes before the replay lookup, so resent requests pass the rate check too.
  if (!e.rate.admit(now, kRateLimit)) return code(errors::kRateLimit);
  // A resent request gets its remembered answer without running again, so a repeated storage.write
  // does not write twice. The same sequence with different text is a conflict.
  for (const Json& remembered : e.recent_answers) {
    if (remembered["sequence"].get<std::uint64_t>() != r.sequence) continue;
    if (remembered["text"].get_ref<const std::string&>() == text) return remembered["answer"];
    return code(errors::kRequestConflict);
  }
  // New sequences must grow but may skip: after 12, 15 is accepted and 13 is stale.
  if (r.sequence >= kMaxSequence || r.sequence <= e.last_sequence) return code(errors::kStaleRequest);
  // Recorded before dispatch, so a failed request uses up its number. Its failure is not
  // remembered, and resending it gives kStaleRequest; a retry needs a higher sequence.
  e.last_sequence = r.sequence;
  Json answer = ZARP_TRY(dispatch(host, e, r));
  Json remembered = Json::object();
  remembered["sequence"] = r.sequence;
  remembered["text"] = text;
  remembered["answer"] = answer;
  e.recent_answers.push_back(std::move(remembered));
  if (e.recent_answers.size() > kRecentAnswers) e.recent_answers.erase(e.recent_answers.begin());
  return answer;
}

}  // namespace

Result<BridgeRequest> read_bridge_request(const Json& value) {
  return read_strict_record(value, "BridgeRequest", kRequestMembers);
}

std::string bridge_request_text(const BridgeRequest& request) {
  std::string out = "{\"sequence\":" + std::to_string(request.sequence) + ",\"method\":";
  records::put_json_string(out, request.method);
  out += ",\"params\":";
  out += dump_json(sorted(request.params));
  out += '}';
  return out;
}

// The entry point for a page's call. The origin check may wait for the main thread, so it runs
// before the mutex is taken.
Result<Json> plugin_bridge(PluginWebviews& host, const std::string& caller, const BridgeRequest& request) {
  ZARP_TRY_STATUS(check_origin(host, caller));
  {
    std::lock_guard lock(host.runtimes_mutex);
    RuntimeEntry* entry = by_label(host, caller);
    if (entry == nullptr) return code(errors::kSessionClosed);
    // Covers runtime.ready and runtime.started, which do not go through handle_bridge_request;
    // that function repeats the check because the lock is released in between.
    if (!binding_is_current(host, *entry)) return code(errors::kLocalScopeExpired);
  }
  // These two calls skip the sequence and replay rules, which lets the bootstrap script send both
  // with sequence 0.
  if (request.method == "runtime.ready") return runtime_ready(host, caller);
  if (request.method == "runtime.started") return runtime_started(host, caller);
  auto answer = handle_bridge_request(host, caller, request);
  if (answer.ok() && request.method == "ui.present") publish_plugin_surfaces(host);
  return answer;
}

}  // namespace zarp::plugin_webview
