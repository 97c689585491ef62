/*
 * Works out from the desktop app's files whether a session has been seen there.
 * claudeDesktopFolders gives the paths, and the readers turn storage, records and log into sets,
 * maps and ids. The record map is inverted so that seenInClaudeDesktop can go from a Claude Code
 * id to the app's own id, by which the unread list and the focused session are matched. Across the
 * readers an empty optional means "unknown", which is kept apart from an empty set.
 */
#include "agents/desktop/claude_desktop_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "agents/desktop/local_storage.h"
#include "agents/jump/jump_plan.h"
#include "agents/transcripts/transcript_window.h"
#include "agents/usage/agent_quota.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

// 256 KiB: a focus change logged further back than this is not found.
constexpr qint64 kLogTail = 262144;
// A session record is a small JSON object; a larger file is no record (it
// is cut here and then fails to parse).
constexpr qint64 kRecordFileLimit = 1 << 20;

// suffix is the part after the last dot, so "local_a.json" passes and "local_a.json.tmp" does not.
bool isRecordFile(const QFileInfo& info) {
  return info.isFile() && info.fileName().startsWith("local_") && info.suffix() == "json";
}

}  // namespace

ClaudeDesktopFolders claudeDesktopFolders(const QString& home) {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG base directory rules demand. The paths are built
  // without checking that they exist.
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = home + "/.config";
  const QString base = config + "/Claude";
  return {base + "/Local Storage/leveldb", base + "/claude-code-sessions", base + "/logs/main.log"};
}

QString claudeLocalStorageStamp(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  QStringList names;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name))
    if (info.fileName().endsWith(".log") || info.fileName().endsWith(".ldb")) names.append(info.fileName());
  // Sorts by plain QString comparison, so the same files give the same stamp.
  std::sort(names.begin(), names.end());
  QStringList parts;
  for (const QString& name : names) {
    const QFileInfo info(dir.filePath(name));
    const QDateTime modified = info.lastModified().toUTC();
    // 17 significant digits keep a double exactly, so a small change of the time still changes the
    // stamp. A file without a valid time counts as 0.
    parts.append(name + ":" + QString::number(info.size()) + ":" +
                 QString::number(modified.isValid() ? referenceSeconds(modified) : 0, 'g', 17));
  }
  return parts.join('|');
}

std::optional<QSet<QString>> readClaudeUnreadIds(const QString& folder) {
  static const std::string key = localStorageKey(kClaudeWebOrigin, "epitaxy-unread-v1");
  const auto value = levelDBLookup(folder.toStdString(), key);
  if (!value) return std::nullopt;
  const auto text = decodeLocalStorageString(*value);
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto state = parsed->find("state");
  if (state == parsed->end() || !state->is_object()) return std::nullopt;
  auto ids = state->find("unreadIds");
  if (ids == state->end() || !ids->is_array()) return std::nullopt;
  QSet<QString> out;
  for (const Json& id : *ids) {
    // One entry that is not a string voids the whole list; a partly read one would make the
    // dropped session look read.
    if (!id.is_string()) return std::nullopt;
    out.insert(QString::fromStdString(id.get<std::string>()));
  }
  return out;
}

QHash<QString, QString> updateClaudeSessionMap(QHash<QString, QString> map, const QString& folder) {
  static const QRegularExpression pattern(QStringLiteral(R"("cliSessionId"\s*:\s*"[^"]+")"));
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QFileInfo info(it.next());
    if (!isRecordFile(info)) continue;
    const QString name = info.completeBaseName();
    // A known record is not opened again, which keeps repeated calls cheap; a later change of its
    // id goes unnoticed.
    if (map.contains(name)) continue;
    const QRegularExpressionMatch match = pattern.match(readFileHead(info.filePath(), 4096));
    // Stays unmapped, so the next call tries this record again.
    if (!match.hasMatch()) continue;
    // Splitting "cliSessionId": "abc" at the quotes leaves cliSessionId, the colon with its space,
    // and abc; the last piece is the id.
    const QStringList pieces = match.captured(0).split('"', Qt::SkipEmptyParts);
    map.insert(name, pieces.last());
  }
  return map;
}

std::optional<QSet<QString>> activeClaudeSessionIds(const QString& folder) {
  // A missing folder is unknown, whereas an existing one without records gives an empty set.
  if (!QFileInfo(folder).isDir()) return std::nullopt;
  QSet<QString> out;
  bool failed = false;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QFileInfo info(it.next());
    if (!isRecordFile(info)) continue;
    QFile file;
    if (!openForeignFile(file, info.filePath())) {
      // One bad record makes the final answer none, since a set lacking its id could pass for a
      // session archived or gone.
      failed = true;
      continue;
    }
    auto parsed = parse_json(readFirstBytes(file, kRecordFileLimit).toStdString());
    if (!parsed || !parsed->is_object()) {
      failed = true;
      continue;
    }
    auto archived = parsed->find("isArchived");
    if (archived != parsed->end() && archived->is_boolean() && archived->get<bool>()) continue;
    // A record without a usable id is left out but does not count as a failure.
    auto id = parsed->find("cliSessionId");
    if (id != parsed->end() && id->is_string() && !id->get<std::string>().empty())
      out.insert(QString::fromStdString(id->get<std::string>()));
  }
  if (failed) return std::nullopt;
  return out;
}

std::optional<QString> claudeFocusedSessionFromLog(const QString& log) {
  QFile file;
  if (!openForeignFile(file, log)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(readLastBytes(file, kLogTail)).split('\n');
  // Goes from the newest line backwards, so the first hit is the latest focus change.
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    if (!line->contains("LocalSessions.setFocusedSession: sessionId=")) continue;
    // 10 is the length of "sessionId=", so a line ending in "sessionId=local_7" gives local_7.
    const QString id = line->mid(line->lastIndexOf("sessionId=") + 10).trimmed();
    // The latest line says that nothing is focused; searching on would return an outdated session.
    if (id.isEmpty() || id == "null") return std::nullopt;
    return id;
  }
  return std::nullopt;
}

QHash<QString, QString> invertClaudeSessionMap(const QHash<QString, QString>& map) {
  // "The first pair met": in the order of the app session ids, so the
  // answer does not hang on the hash's order.
  QStringList keys = map.keys();
  std::sort(keys.begin(), keys.end());
  QHash<QString, QString> inverted;
  // If local_a and local_b both map to X, the result holds X with local_a.
  for (const QString& app : keys)
    if (!inverted.contains(map.value(app))) inverted.insert(map.value(app), app);
  return inverted;
}

bool seenInClaudeDesktop(const QString& id, const ClaudeSeenContext& context) {
  const auto app = context.inverted.find(id);
  if (app == context.inverted.end()) return false;
  if (context.unread) {
    const auto marked = context.unreadSince.find(id);
    // A session marked in unreadSince 10 s ago is not yet seen, even if the list lacks it; from 15
    // s (15000 ms) on the list decides. An unmarked session has no wait.
    const bool graceOver = marked == context.unreadSince.end() ||
                           marked->msecsTo(context.now) >= static_cast<qint64>(kClaudeUnreadGraceSeconds * 1000);
    return graceOver && !context.unread->contains(*app);
  }
  // Reached only without an unread list; the focused session alone then counts as seen.
  if (context.focused) return *context.focused == *app;
  return false;
}

}  // namespace zarp::native_island
