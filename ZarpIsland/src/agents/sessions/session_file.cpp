/*
 * Carries the session map over a restart: saving writes its values without their keys, and loading
 * rebuilds the keys from the records' ids before sweeping the result. Neither way reports an error
 * to the caller.
 */
#include "agents/sessions/session_file.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <vector>

#include "agents/sessions/session_json.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

QString islandHomeDirectory(const QString& home) { return home + "/.zarp-island"; }

QString sessionsFileURL(const QString& home) { return islandHomeDirectory(home) + "/sessions.json"; }

void saveAgentSessions(const AgentSessionMap& sessions, const QString& file) {
  const std::filesystem::path path = file.toStdString();
  if (sessions.empty()) {
    // With an error code given, removing a file that fails or isn't there does not throw.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return;
  }
  std::vector<AgentSession> records;
  records.reserve(sessions.size());
  for (const auto& [id, session] : sessions) records.push_back(session);
  (void)ensure_private_dir(path.parent_path());
  (void)write_file_atomic(path, sessionsToJson(records), 0600);
}

AgentSessionMap loadAgentSessions(const QString& file, const QDateTime& now, const TerminalProbe& probe) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = in.readAll();
  auto parsed = parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!parsed) return {};
  auto records = sessionsFromJson(*parsed);
  if (!records) return {};
  AgentSessionMap sessions;
  for (AgentSession& record : *records) {
    auto found = sessions.find(record.id);
    // Times 10 then 8 keep the first record; 10 then 10 take the second.
    if (found != sessions.end() && found->second.updated > record.updated) continue;
    const QString id = record.id;
    sessions[id] = std::move(record);
  }
  // Sessions whose terminal closed while nothing was watching are marked ended here, before anyone
  // sees the list.
  return sweepAgentSessions(std::move(sessions), now, probe);
}

}  // namespace zarp::native_island
