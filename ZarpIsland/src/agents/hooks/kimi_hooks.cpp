/*
 * Builds, finds and removes the island's block of hook entries in Kimi's TOML config. Callers read
 * the text, strip any old block from it, append a fresh managedBlock and write the result back.
 * Nothing is held between these calls, so each works on the text it is given or on the file as it
 * is then. Building and stripping rely on the same marker lines and line feeds, and must change
 * together.
 */
#include "agents/hooks/kimi_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "agents/hooks/agent_hooks.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

const QString kBeginLine = QStringLiteral("# BEGIN zarp-island-hook managed hooks");
const QString kEndLine = QStringLiteral("# END zarp-island-hook managed hooks");

Failure damaged() { return fail(hook_errors::kUnreadable, std::string(hook_errors::kDamagedKimiBlockText)); }

QString tomlBasicString(QString text) {
  // Backslashes go first, or the ones added for quotes would be doubled. With this order a"b
  // becomes a\"b; reversed, it would become a\\"b and the string would end early.
  text.replace("\\", "\\\\");
  text.replace("\"", "\\\"");
  return text;
}

}  // namespace

std::vector<AgentKimiHooks> AgentKimiHooks::configs(const QString& home) {
  std::vector<AgentKimiHooks> configs;
  for (const char* folder : {".kimi-code", ".kimi"})
    if (QFileInfo(home + "/" + folder).isDir()) configs.push_back({home + "/" + folder + "/config.toml"});
  return configs;
}

QStringList AgentKimiHooks::events() const {
  QStringList events{
      "SessionStart",  "SessionEnd",   "UserPromptSubmit", "PreToolUse",  "PostToolUse", "PostToolUseFailure",
      "SubagentStart", "SubagentStop", "PreCompact",       "PostCompact", "Stop",        "StopFailure",
      "Notification"};
  // The folder name alone picks the longer list: 17 events for .kimi-code, 13 otherwise.
  if (QFileInfo(url).dir().dirName() == ".kimi-code")
    events << "TurnStarted"
           << "PermissionRequest"
           << "PermissionResult"
           << "Interrupt";
  return events;
}

QString AgentKimiHooks::managedBlock() const {
  const QString command = tomlBasicString(hookCommand("kimi"));
  QStringList entries;
  for (const QString& event : events())
    entries.append("[[hooks]]\nevent = \"" + event + "\"\ncommand = \"" + command + "\"\ntimeout = 5\n");
  // The leading line feed is part of the block: it ends a last user line that lacks one, and
  // stripping takes it away again.
  return "\n" + kBeginLine + "\n" + entries.join("\n") + kEndLine + "\n";
}

Result<QString> AgentKimiHooks::read() const {
  QFile file(url);
  if (!file.exists()) return QString();
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + url.toStdString());
  return QString::fromUtf8(file.readAll());
}

Status AgentKimiHooks::write(const QString& text) const {
  const QString backup = url + ".zarp-island.bak";
  // The backup is made only while none exists, so later writes cannot replace it with text that
  // already holds the block. If the copy fails, the config stays untouched.
  if (QFile::exists(url) && !QFile::exists(backup) && !QFile::copy(url, backup))
    return fail("cannot back up " + url.toStdString());
  return write_file_atomic(url.toStdString(), text.toStdString(), 0644);
}

Result<QString> strippingManagedBlock(const QString& text) {
  const QString begin = "\n" + kBeginLine + "\n";
  const QString end = kEndLine + "\n";
  const qsizetype start = text.indexOf(begin);
  if (start < 0) {
    // A marker without the expected line feeds around it, such as a begin line at the very start
    // of the text, ends up here as damaged.
    if (text.contains(kBeginLine) || text.contains(kEndLine)) return damaged();
    return text;
  }
  const qsizetype stop = text.indexOf(end, start + begin.size());
  if (stop < 0) return damaged();
  // For "a\n" followed by the block, start is 2, so the user's "a\n" comes back unchanged,
  // together with whatever follows the end line.
  const QString rest = text.left(start) + text.mid(stop + end.size());
  if (rest.contains(kBeginLine) || rest.contains(kEndLine)) return damaged();
  return rest;
}

}  // namespace zarp::native_island
