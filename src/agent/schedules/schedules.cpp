/*
 * Gathers schedules from two folder trees and turns their JSON task lists and TOML automations
 * into one list of AgentSchedule records, which it can also render as JSON. scan_agent_schedules
 * drives the reading: files_at_depth finds the candidates, add_claude_tasks appends to the shared
 * list, and codex_automation yields at most one record per file. That list doubles as the memory
 * for duplicate Claude ids, so the order of visiting files decides which copy stays.
 */
#include "zarp/agent/schedules.h"

#include <algorithm>
#include <system_error>

#include <toml++/toml.h>

#include "zarp/base/ascii.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"

namespace zarp::agent {

namespace fs = std::filesystem;

namespace {

// Far above any schedule file; a larger file is not one and is skipped.
constexpr size_t kMaxScheduleFileBytes = 16u << 20;

// Invalid UTF-8 drops the whole file, so no raw broken bytes reach the parsers or the strings
// later put into JSON.
std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_file(path, kMaxScheduleFileBytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// A member of another type counts as absent: "cronExpression": 5 gives no cron, and "id": 4 makes
// the caller skip the task.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void add_claude_tasks(const fs::path& file, std::vector<AgentSchedule>& out) {
  auto text = read_text(file);
  if (!text) return;
  // A repeated member keeps its last value, as the programs' own readers do.
  auto document = parse_json(*text, DuplicateKeys::keep_last);
  if (!document || !document->is_object()) return;
  auto tasks = document->find("scheduledTasks");
  if (tasks == document->end() || !tasks->is_array()) return;
  for (const Json& task : *tasks) {
    if (!task.is_object()) continue;
    auto id = text_member(task, "id");
    if (!id) continue;
    // Covers earlier files and earlier entries of this one; a later duplicate is dropped whole,
    // not merged.
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const AgentSchedule& s) { return s.source == "claude" && s.id == *id; });
    if (seen) continue;
    auto name = text_member(task, "displayName");
    auto enabled = task.find("enabled");
    // Only a literal false disables a task: a missing, null or text "false" value leaves it
    // enabled.
    out.push_back(AgentSchedule{
        .source = "claude",
        .id = *id,
        .name = name && !name->empty() ? *name : *id,
        .cron = text_member(task, "cronExpression"),
        .rrule = std::nullopt,
        .enabled = !(enabled != task.end() && enabled->is_boolean() && !enabled->get<bool>()),
        .last_run_at = text_member(task, "lastRunAt"),
    });
  }
}

std::optional<AgentSchedule> codex_automation(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return std::nullopt;
  toml::table document;
  try {
    // toml++ reports bad syntax by throwing; the path only labels the source in its errors.
    document = toml::parse(*text, file.string());
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  // A value of another TOML type reads as missing, so id = 42 rejects the file while status = 1
  // merely leaves the automation enabled.
  auto id = document["id"].value<std::string>();
  if (!id) return std::nullopt;
  auto name = document["name"].value<std::string>();
  auto status = document["status"].value<std::string>();
  return AgentSchedule{
      .source = "codex",
      .id = *id,
      .name = name && !name->empty() ? *name : *id,
      .cron = std::nullopt,
      .rrule = document["rrule"].value<std::string>(),
      .enabled = !status || ascii_equal_ignoring_case(*status, "ACTIVE"),
      .last_run_at = std::nullopt,
  };
}

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

fs::path claude_folder(const fs::path& home, const char* xdg_config_home) {
  // The XDG rules: a relative value is ignored.
  if (xdg_config_home != nullptr && fs::path(xdg_config_home).is_absolute())
    return fs::path(xdg_config_home) / "Claude";
  return home / ".config" / "Claude";
}

fs::path codex_home(const fs::path& home, const char* codex_home_env) {
  if (codex_home_env != nullptr) return fs::path(codex_home_env);
  return home / ".codex";
}

// Recurses with depth reduced by one per level, so even looping links end. Depth 2 finds
// folder/a/b/name, but neither folder/a/name nor folder/a/b/c/name.
std::vector<fs::path> files_at_depth(const fs::path& folder, int depth, std::string_view name) {
  std::error_code ec;
  if (depth <= 0) {
    fs::path file = folder / fs::path(std::string(name));
    if (fs::is_regular_file(file, ec)) return {file};  // links followed
    return {};
  }
  std::vector<fs::path> folders;
  fs::directory_iterator entries(folder, ec);
  if (ec) return {};
  for (const auto& entry : entries) {
    std::error_code kind;
    if (entry.is_directory(kind)) folders.push_back(entry.path());
  }
  // Directory iteration has no defined order. Names compare as text, so "10" comes before "2".
  std::sort(folders.begin(), folders.end());
  std::vector<fs::path> found;
  for (const auto& each : folders) {
    auto below = files_at_depth(each, depth - 1, name);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

std::vector<AgentSchedule> scan_agent_schedules(const fs::path& claude, const fs::path& codex) {
  std::vector<AgentSchedule> schedules;
  for (const char* sessions : {"claude-code-sessions", "local-agent-mode-sessions"})
    for (const auto& file : files_at_depth(claude / sessions, 2, "scheduled-tasks.json"))
      add_claude_tasks(file, schedules);
  // Codex ids are not compared: two folders with the same id give two records.
  for (const auto& file : files_at_depth(codex / "automations", 1, "automation.toml"))
    if (auto automation = codex_automation(file)) schedules.push_back(std::move(*automation));
  return schedules;
}

Json agent_schedules_to_json(const std::vector<AgentSchedule>& schedules) {
  Json list = Json::array();
  for (const auto& s : schedules) {
    Json object = Json::object();
    // The order of these assignments is the order of members in the output.
    object["source"] = s.source;
    object["id"] = s.id;
    object["name"] = s.name;
    object["cron"] = optional_text(s.cron);
    object["rrule"] = optional_text(s.rrule);
    object["enabled"] = s.enabled;
    object["lastRunAt"] = optional_text(s.last_run_at);
    list.push_back(std::move(object));
  }
  return list;
}

}  // namespace zarp::agent
