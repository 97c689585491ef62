#include "zarp/usage/usage_service.h"

#include <cstdlib>

#include "zarp/base/json_read.h"
#include "zarp/usage/usage_preferences.h"

namespace zarp::usage {

namespace {

constexpr const char* kFlags[] = {"allowed", "paused", "titles", "sites"};

Json preferences_json(const UsagePreferences& p) {
  return Json{{"allowed", p.allowed}, {"paused", p.paused}, {"titles", p.titles}, {"sites", p.sites}};
}

Json status_locked(const TrackerState& state, bool accessibility) {
  return Json{{"supported", true},
              {"enabled", state.enabled},
              {"preferences", preferences_json(state.preferences)},
              {"accessibility", accessibility},
              {"recording", state.recording},
              {"current", state.current ? Json(*state.current) : Json(nullptr)},
              {"scope", state.store_folder ? Json(state.store_folder->filename().string()) : Json(nullptr)}};
}

std::mutex& configure_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<UsageConfigInput> usage_config_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "struct UsageConfigInput"));
  UsageConfigInput config;
  auto enabled = value.find("enabled");
  if (enabled == value.end()) return fail(missing_field_text("enabled"));
  config.enabled = ZARP_TRY(json_as<bool>(*enabled));
  std::optional<bool>* slots[] = {&config.allowed, &config.paused, &config.titles, &config.sites};
  for (std::size_t i = 0; i < 4; ++i) {
    auto it = value.find(kFlags[i]);
    if (it == value.end() || it->is_null()) continue;
    *slots[i] = ZARP_TRY(json_as<bool>(*it));
  }
  return config;
}

std::filesystem::path usage_scope_dir(const std::filesystem::path& base,
                                      const std::optional<std::filesystem::path>& fallback, const OwnerReader& owner) {
  auto id = owner ? owner() : Result<std::string>(fail("no owner reader"));
  if (id.ok() && !id.value().empty()) return base / scope_key(id.value());
  if (fallback) return *fallback;
  return base / scope_key(kLocalOwner);
}

bool window_titles_readable() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

Json usage_status(Tracker& tracker, bool accessibility) {
  std::lock_guard lock(tracker.state_lock);
  return status_locked(tracker.state, accessibility);
}

Result<Json> usage_configure(Tracker& tracker, const UsageConfigInput& config, const OwnerReader& owner,
                             bool accessibility) {
  std::lock_guard serial(configure_lock());
  std::filesystem::path base;
  std::optional<std::filesystem::path> current;
  {
    std::lock_guard lock(tracker.state_lock);
    if (!tracker.state.usage_folder) return fail(kUnavailable);
    base = *tracker.state.usage_folder;
    current = tracker.state.store_folder;
  }
  // The owner read waits on the database: outside the tracker-state lock.
  const std::filesystem::path folder = usage_scope_dir(base, current, owner);
  Json status;
  {
    std::lock_guard lock(tracker.state_lock);
    TrackerState& state = tracker.state;
    if (!state.store_folder || *state.store_folder != folder) {
      state.preferences = read_usage_preferences(folder);
      state.store_folder = folder;
      ++state.generation;
    }
    state.enabled = config.enabled;
    const UsagePreferences before = state.preferences;
    if (config.allowed) state.preferences.allowed = *config.allowed;
    if (config.paused) state.preferences.paused = *config.paused;
    if (config.titles) state.preferences.titles = *config.titles;
    if (config.sites) state.preferences.sites = *config.sites;
    if (state.preferences != before) ZARP_TRY_STATUS(write_usage_preferences(folder, state.preferences));
    status = status_locked(state, accessibility);
  }
  tracker.wake.notify_all();
  return status;
}

Result<std::filesystem::path> usage_store_folder(Tracker& tracker) {
  std::lock_guard lock(tracker.state_lock);
  if (!tracker.state.store_folder) return fail(kUnavailable);
  return *tracker.state.store_folder;
}

Json summary_json(const ActivitySummary& summary) {
  Json rows = Json::array(), away = Json::array();
  for (const auto& r : summary.rows)
    rows.push_back(Json{
        {"hour", r.hour}, {"app", r.app}, {"bundle", r.bundle}, {"title", r.title}, {"site", r.site}, {"ms", r.ms}});
  for (const auto& a : summary.away) away.push_back(Json{{"hour", a.hour}, {"ms", a.ms}});
  return Json{{"rows", std::move(rows)}, {"afk", std::move(away)}};
}

Json timeline_json(const ActivityRange& range) {
  Json window = Json::array(), away = Json::array();
  for (const auto& w : range.window)
    window.push_back(Json{{"start", w.start},
                          {"end", w.end},
                          {"app", w.app},
                          {"bundle", w.bundle},
                          {"title", w.title},
                          {"site", w.site}});
  for (const auto& a : range.away) away.push_back(Json{{"start", a.start}, {"end", a.end}});
  return Json{{"window", std::move(window)}, {"afk", std::move(away)}};
}

}  // namespace zarp::usage
