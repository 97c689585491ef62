#include "agents/usage/status_line.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>

#include "agents/hooks/agent_hooks.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

constexpr char kHookName[] = "zarp-island-hook";

QString commandOf(const Json& line) {
  if (!line.is_object()) return {};
  const auto it = line.find("command");
  return it != line.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool isOurs(const Json& line) { return line.is_object() && commandOf(line).contains(kHookName); }

std::optional<std::string> readText(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  return in.readAll().toStdString();
}

Status writeAtomic(const QString& path, const std::string& bytes) {
  return write_file_atomic(std::filesystem::path(path.toStdString()), bytes);
}

Status makeIslandFolder(const QString& home) {
  const QString folder = home + "/.zarp-island";
  if (!QDir().mkpath(folder)) return fail("could not create " + folder.toStdString());
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return ok();
}

}  // namespace

QString statusLineCommand() {
  return QString("/bin/sh -c '[ -x \"$HOME/.zarp-island/bin/") + kHookName + "\" ] && \"$HOME/.zarp-island/bin/" +
         kHookName + "\" claude statusline; exit 0'";
}

QString AgentStatusLine::bridgeFolder() const {
  const QString data =
      qEnvironmentVariableIsEmpty("XDG_DATA_HOME") ? home_ + "/.local/share" : qEnvironmentVariable("XDG_DATA_HOME");
  return data + "/" + ZARP_APP_IDENTIFIER + "/claude-statusline";
}

StatusLineState AgentStatusLine::state() const {
  auto settings = readJSONObjectFile(settingsPath());
  if (!settings.ok() || !settings->contains("statusLine") || !(*settings)["statusLine"].is_object()) return {};
  const Json& line = (*settings)["statusLine"];
  if (isOurs(line)) return {StatusLineOwner::ours, {}};
  return {StatusLineOwner::other, commandOf(line)};
}

Status AgentStatusLine::install(bool force) const {
  auto read = readJSONObjectFile(settingsPath());
  if (!read.ok()) return fail(read.error());
  Json settings = std::move(read).value();
  const bool present = settings.contains("statusLine");
  Json current = present ? settings["statusLine"] : Json();
  if (current.is_object()) {
    if (isOurs(current)) return ok();
    if (!force) return ok();
  }
  ZARP_TRY_STATUS(makeIslandFolder(home_));
  if (current.is_object()) {
    // The bridge's line is unwrapped: what it chained is what we chain, and
    // what it replaced is what a restore brings back.
    Json original = current;
    QString chained = commandOf(current);
    if (chained.contains(bridgeFolder() + "/bridge.sh")) {
      const auto previous = readText(bridgeFolder() + "/original-command");
      chained = previous ? QString::fromStdString(*previous) : QString();
      if (const auto saved = readText(bridgeFolder() + "/original.json")) {
        auto parsed = parse_json(*saved, DuplicateKeys::keep_last);
        if (parsed.ok() && !parsed->is_null() && !isOurs(*parsed)) original = *parsed;
      }
    }
    if (chained.contains(kHookName)) chained.clear();  // never chain ourselves
    ZARP_TRY_STATUS(writeAtomic(originalPath(), dump_json(sortedKeys(original))));
    ZARP_TRY_STATUS(writeAtomic(commandPath(), chained.toStdString()));
    current["command"] = statusLineCommand().toStdString();
    current["type"] = "command";
    settings["statusLine"] = current;
  } else {
    // A value that is no object (a text, a number) is kept to be put back
    // as it was; with no value at all nothing is kept, so no stale file of
    // an earlier takeover comes back on restore.
    if (present) ZARP_TRY_STATUS(writeAtomic(originalPath(), dump_json(current)));
    else QFile::remove(originalPath());
    QFile::remove(commandPath());
    settings["statusLine"] = Json{{"type", "command"}, {"command", statusLineCommand().toStdString()}};
  }
  return writeSettings(settings, settingsPath());
}

Status AgentStatusLine::restore() const {
  auto read = readJSONObjectFile(settingsPath());
  if (!read.ok()) return fail(read.error());
  Json settings = std::move(read).value();
  if (!settings.contains("statusLine") || !isOurs(settings["statusLine"])) return ok();
  std::optional<Json> original;
  if (const auto text = readText(originalPath())) {
    auto parsed = parse_json(*text, DuplicateKeys::keep_last);
    if (parsed.ok() && !parsed->is_null()) original = std::move(parsed).value();
  }
  if (original) settings["statusLine"] = *original;
  else settings.erase("statusLine");
  ZARP_TRY_STATUS(writeSettings(settings, settingsPath()));
  QFile::remove(originalPath());
  QFile::remove(commandPath());
  return ok();
}

QString statusLineStateName(const StatusLineState& state) {
  switch (state.owner) {
    case StatusLineOwner::ours: return "ours";
    case StatusLineOwner::other: return "other";
    case StatusLineOwner::free: break;
  }
  return "free";
}

}  // namespace zarp::native_island
