#include "agents/hooks/agent_hooks.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <map>

#include "agents/hooks/hook_script.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

const char* const kBackupSuffix = ".zarp-island.bak";

const std::vector<AgentHookEvent>& claudeEvents() {
  static const std::vector<AgentHookEvent> events{
      {"SessionStart", "startup|resume|clear"},
      {"UserPromptSubmit", std::nullopt},
      {"PreToolUse", "*"},
      {"PostToolUse", "*"},
      {"PostToolUseFailure", "*"},
      {"SubagentStart", std::nullopt},
      {"SubagentStop", std::nullopt},
      {"PermissionRequest", "*"},
      {"Notification", "*"},
      {"PreCompact", "manual|auto"},
      {"PostCompact", "manual|auto"},
      {"Stop", std::nullopt},
      {"StopFailure", std::nullopt},
      {"TeammateIdle", std::nullopt},
      {"SessionEnd", std::nullopt},
  };
  return events;
}

const std::vector<AgentHookEvent>& codexEvents() {
  static const std::vector<AgentHookEvent> events{
      {"SessionStart", "startup|resume|clear"},
      {"UserPromptSubmit", std::nullopt},
      {"PreToolUse", ""},
      {"PostToolUse", ""},
      {"PermissionRequest", std::nullopt},
      {"PreCompact", "manual|auto"},
      {"PostCompact", "manual|auto"},
      {"Stop", std::nullopt},
      {"SubagentStop", std::nullopt},
      {"SessionEnd", std::nullopt},
  };
  return events;
}

std::vector<AgentHookEvent> plainEvents(std::initializer_list<const char*> names) {
  std::vector<AgentHookEvent> events;
  for (const char* name : names) events.push_back({name, std::nullopt});
  return events;
}

bool isIslandCommand(const Json& entry) {
  if (!entry.is_object()) return false;
  auto command = entry.find("command");
  return command != entry.end() && command->is_string() &&
         command->get<std::string>().find(kHookProgramName) != std::string::npos;
}

bool isListOfObjects(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_object(); });
}

// A path as one shell word: unchanged when it needs no quoting, so entries
// written for ordinary homes stay equal.
QString shellWord(const QString& text) {
  bool plain = !text.isEmpty();
  for (QChar c : text)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '.' || c == '_' || c == '-');
  if (plain) return text;
  QString quoted = text;
  quoted.replace("'", "'\\''");
  return "'" + quoted + "'";
}

}  // namespace

Json sortedKeys(const Json& value) {
  if (value.is_object()) {
    std::map<std::string, const Json*> ordered;
    for (auto it = value.begin(); it != value.end(); ++it) ordered[it.key()] = &it.value();
    Json out = Json::object();
    for (const auto& [key, member] : ordered) out[key] = sortedKeys(*member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(sortedKeys(element));
    return out;
  }
  return value;
}

QString hookCommand(const QString& argument) {
  return QStringLiteral(
             "/bin/sh -c '[ -x \"$HOME/.zarp-island/bin/zarp-island-hook\" ] && "
             "\"$HOME/.zarp-island/bin/zarp-island-hook\" %1; exit 0'")
      .arg(argument);
}

const std::vector<AgentHookEvent>& claudeHookEvents() { return claudeEvents(); }
const std::vector<AgentHookEvent>& codexHookEvents() { return codexEvents(); }

int hookTimeout(const QString& source, const QString& event) {
  if (event == "PermissionRequest") return source == "codex" ? 7200 : 86400;
  // Codex cuts a SessionEnd hook's time to 3 seconds and reports an entry
  // that asks for more as an error in every run (the script's own send gives
  // up after 2).
  if (event == "SessionEnd" && source == "codex") return 3;
  return 5;
}

bool AgentHooks::directoryExists(const QString& name) const { return QFileInfo(home_ + "/" + name).isDir(); }

QString AgentHooks::hookScriptPath() const { return home_ + "/.zarp-island/bin/" + kHookProgramName; }

std::vector<AgentHookFile> AgentHooks::hookFiles() const {
  using F = AgentHookFile::Format;
  std::vector<AgentHookFile> files{{home_ + "/.claude/settings.json", claudeEvents(), "claude", F::groups}};
  if (directoryExists(".codex")) files.push_back({home_ + "/.codex/hooks.json", codexEvents(), "codex", F::groups});
  if (directoryExists(".gemini"))
    files.push_back({home_ + "/.gemini/settings.json",
                     plainEvents({"SessionStart", "SessionEnd", "BeforeAgent", "AfterAgent", "BeforeTool", "AfterTool",
                                  "Notification", "PreCompress"}),
                     "gemini", F::groupsMilliseconds});
  if (directoryExists(".cursor"))
    files.push_back({home_ + "/.cursor/hooks.json",
                     plainEvents({"sessionStart", "sessionEnd", "beforeSubmitPrompt", "postToolUse",
                                  "postToolUseFailure", "afterShellExecution", "afterFileEdit", "afterMCPExecution",
                                  "afterAgentResponse", "subagentStop", "preCompact", "stop"}),
                     "cursor", F::cursor});
  if (directoryExists(".codebuddy"))
    files.push_back({home_ + "/.codebuddy/settings.json", claudeEvents(), "codebuddy", F::groups});
  if (directoryExists(".workbuddy"))
    files.push_back({home_ + "/.workbuddy/settings.json", claudeEvents(), "workbuddy", F::groups});
  return files;
}

Json AgentHooks::hookEntry(const AgentHookFile& file, const QString& event) const {
  if (file.format == AgentHookFile::Format::cursor) {
    const QString home = QFileInfo(file.url).dir().absolutePath().section('/', 0, -2);
    return Json::object(
        {{"command", (shellWord(home + "/.zarp-island/bin/" + kHookProgramName) + " " + file.source).toStdString()}});
  }
  const int seconds = hookTimeout(file.source, event);
  const int timeout = file.format == AgentHookFile::Format::groupsMilliseconds ? seconds * 1000 : seconds;
  return Json::object({{"type", "command"}, {"command", hookCommand(file.source).toStdString()}, {"timeout", timeout}});
}

Result<Json> readJSONObjectFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json::object();
  const QByteArray bytes = file.readAll();
  if (bytes.trimmed().isEmpty()) return Json::object();
  auto parsed =
      parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), DuplicateKeys::keep_last);
  if (!parsed || !parsed->is_object())
    return fail(hook_errors::kUnreadable, format_text(hook_errors::kUnreadableText, {path.toStdString()}));
  return std::move(*parsed);
}

Json hooksObject(const AgentHookFile& file) {
  auto object = readJSONObjectFile(file.url);
  if (!object) return Json::object();
  auto hooks = object->find("hooks");
  return hooks != object->end() && hooks->is_object() ? *hooks : Json::object();
}

std::vector<Json> islandEntriesInGroup(const Json& group) {
  if (!group.is_object()) return {};
  if (auto command = group.find("command"); command != group.end() && command->is_string())
    return isIslandCommand(group) ? std::vector<Json>{group} : std::vector<Json>{};
  std::vector<Json> entries;
  auto hooks = group.find("hooks");
  if (hooks == group.end() || !hooks->is_array()) return entries;
  for (const Json& entry : *hooks)
    if (isIslandCommand(entry)) entries.push_back(entry);
  return entries;
}

std::vector<Json> islandEntriesInGroups(const Json& groups) {
  std::vector<Json> entries;
  if (!isListOfObjects(groups)) return entries;
  for (const Json& group : groups)
    for (Json& entry : islandEntriesInGroup(group)) entries.push_back(std::move(entry));
  return entries;
}

Json removingIslandEntries(const Json& groups) {
  Json kept = Json::array();
  if (!isListOfObjects(groups)) return kept;
  for (const Json& group : groups) {
    if (auto command = group.find("command"); command != group.end() && command->is_string()) {
      if (!isIslandCommand(group)) kept.push_back(group);
      continue;
    }
    auto hooks = group.find("hooks");
    if (hooks == group.end() || !hooks->is_array()) {
      kept.push_back(group);
      continue;
    }
    Json remaining = Json::array();
    for (const Json& entry : *hooks)
      if (!isIslandCommand(entry)) remaining.push_back(entry);
    if (remaining.empty()) continue;
    Json copy = group;
    copy["hooks"] = remaining;
    kept.push_back(copy);
  }
  return kept;
}

Status writeSettings(const Json& object, const QString& path) {
  const std::filesystem::path file = path.toStdString();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(format_text(fs_errors::kCreateDirFailed, {file.parent_path().string(), ec.message()}));
  const QString backup = path + kBackupSuffix;
  if (QFileInfo::exists(path) && !QFileInfo::exists(backup)) {
    std::filesystem::copy_file(file, backup.toStdString(), ec);
    if (ec) return fail(format_text(fs_errors::kWriteFailed, {backup.toStdString(), ec.message()}));
  }
  struct stat info {};
  const mode_t mode = ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  return write_file_atomic(file, dump_json_pretty(sortedKeys(object)) + "\n", mode);
}

Status AgentHooks::installHooks(const AgentHookFile& file) const {
  Json object = ZARP_TRY(readJSONObjectFile(file.url));
  Json hooks = object.contains("hooks") && object["hooks"].is_object() ? object["hooks"] : Json::object();
  for (const AgentHookEvent& event : file.events) {
    const std::string key = event.event.toStdString();
    const Json existing = hooks.contains(key) && isListOfObjects(hooks[key]) ? hooks[key] : Json::array();
    // Where the old island group stood among the user's groups.
    std::optional<size_t> place;
    size_t keptBefore = 0;
    for (const Json& group : existing) {
      if (!islandEntriesInGroup(group).empty()) {
        place = keptBefore;
        break;
      }
      ++keptBefore;
    }
    Json kept = removingIslandEntries(existing);
    Json element = hookEntry(file, event.event);
    if (file.format != AgentHookFile::Format::cursor) {
      Json group = Json::object({{"hooks", Json::array({element})}});
      if (event.matcher) group["matcher"] = event.matcher->toStdString();
      element = group;
    }
    if (place && *place <= kept.size()) kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*place), element);
    else kept.push_back(element);
    hooks[key] = kept;
  }
  object["hooks"] = hooks;
  if (file.format == AgentHookFile::Format::cursor && !object.contains("version")) object["version"] = 1;
  return writeSettings(object, file.url);
}

Status AgentHooks::removeHooks(const AgentHookFile& file) const {
  Json object = ZARP_TRY(readJSONObjectFile(file.url));
  if (!object.contains("hooks") || !object["hooks"].is_object() || !fileHasIslandEntries(file)) return ok();
  Json hooks = object["hooks"];
  Json result = Json::object();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (!isListOfObjects(it.value())) {
      result[it.key()] = it.value();
      continue;
    }
    Json kept = removingIslandEntries(it.value());
    if (!kept.empty()) result[it.key()] = kept;
  }
  if (result.empty()) object.erase("hooks");
  else object["hooks"] = result;
  return writeSettings(object, file.url);
}

bool AgentHooks::fileHasIslandEntries(const AgentHookFile& file) const {
  const Json hooks = hooksObject(file);
  for (auto it = hooks.begin(); it != hooks.end(); ++it)
    if (!islandEntriesInGroups(it.value()).empty()) return true;
  return false;
}

bool AgentHooks::isFileCurrent(const AgentHookFile& file) const {
  const Json hooks = hooksObject(file);
  for (const AgentHookEvent& event : file.events) {
    const std::string key = event.event.toStdString();
    const std::vector<Json> entries = hooks.contains(key) ? islandEntriesInGroups(hooks[key]) : std::vector<Json>{};
    if (entries.empty()) return false;
    const Json wanted = hookEntry(file, event.event);
    for (const Json& entry : entries)
      if (!json_equal(entry, wanted)) return false;
  }
  return true;
}

Status AgentHooks::writeHookScript() const {
  const std::filesystem::path bin = (home_ + "/.zarp-island/bin").toStdString();
  ZARP_TRY_STATUS(ensure_private_dir(bin.parent_path()));
  ZARP_TRY_STATUS(ensure_private_dir(bin));
  return write_file_atomic(hookScriptPath().toStdString(), hookScriptText().toStdString(), 0755);
}

}  // namespace zarp::native_island
