/*
 * Turns the user's host preference into entries fit for an ssh command line, and stores the home
 * folder each host reported as a JSON object in the island's folder. Text enters through
 * parseSSHHosts, which drops bad entries and repeats. Homes travel through writeRemoteHomes and
 * readRemoteHomes; the check with usableRemoteHome sits on the reading side, so a value changed on
 * disk is judged again at each load. The functions share no state.
 */
#include "agents/remote/ssh_hosts.h"

#include <QSet>

#include <filesystem>

#include "agents/sessions/display_text.h"
#include "agents/sessions/session_file.h"
#include "shared/language.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

namespace {

bool allowedInHost(QChar c) {
  if (c.isLetterOrNumber()) return true;
  return c == '.' || c == '_' || c == '-' || c == '@' || c == ':';
}

// A home file is small; anything larger is not ours.
constexpr size_t kHomesFileLimit = 1 << 20;

}  // namespace

QStringList parseSSHHosts(const QString& text) {
  QStringList hosts;
  QSet<QString> seen;
  QString piece;
  // Runs at each separator and once more after the loop, for the last entry. The piece is cleared
  // before the checks, so a rejected entry leaves nothing in front of the next: "a,-b, a" gives
  // just "a".
  auto flush = [&] {
    // The separators take spaces and tabs already: nothing is left to trim.
    const QString entry = piece;
    piece.clear();
    if (entry.isEmpty() || entry.startsWith('-')) return;
    for (QChar c : entry)
      if (!allowedInHost(c)) return;
    if (seen.contains(entry)) return;
    seen.insert(entry);
    hosts.append(entry);
  };
  for (QChar c : text) {
    if (c == ',' || c == ' ' || c == '\n' || c == '\t') flush();
    else piece.append(c);
  }
  flush();
  return hosts;
}

QString sshHostLabel(const QString& host) {
  // The last "@" counts: "me@corp@box" becomes "box".
  const qsizetype at = host.lastIndexOf('@');
  return at < 0 ? host : host.mid(at + 1);
}

bool usableRemoteHome(const QString& home) {
  if (!home.startsWith('/')) return false;
  for (QChar c : home) {
    if (c == '\'' || c == '"' || c == '`' || c == ':') return false;
    // Format characters are invisible ones, such as a zero-width space, which isSpace does not
    // report.
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return false;
  }
  return true;
}

QString remoteHomesFile(const QString& home) { return islandHomeDirectory(home) + "/ssh-homes.json"; }

RemoteHomes readRemoteHomes(const QString& file) {
  auto bytes = read_file_if_exists(file.toStdString(), kHomesFileLimit);
  // Two failures are told apart here: the read itself went wrong, or there is no file.
  if (!bytes.ok() || !bytes->has_value()) return {};
  auto parsed = parse_json(**bytes);
  if (!parsed.ok() || !parsed->is_object()) return {};
  RemoteHomes homes;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    // One value that is not text discards the whole file, while an unusable home costs only its
    // own entry.
    if (!it.value().is_string()) return {};
    const QString home = QString::fromStdString(it.value().get<std::string>());
    if (usableRemoteHome(home)) homes[QString::fromStdString(it.key())] = home;
  }
  return homes;
}

bool writeRemoteHomes(const RemoteHomes& homes, const QString& file) {
  Json object = Json::object();
  for (const auto& [host, home] : homes) object[host.toStdString()] = home.toStdString();
  const std::filesystem::path path = file.toStdString();
  if (!ensure_private_dir(path.parent_path()).ok()) return false;
  return write_file_atomic(path, dump_json(object), 0600).ok();
}

namespace remote_status {
QString deploying() { return pick("Deploying…", "部署中…"); }
QString deployed() { return pick("Deployed", "已部署"); }
QString noPython() {
  return pick("python3 is missing on the remote, so the hooks weren't merged", "远程没有 python3，无法合并 hooks");
}
QString failed(const QString& output) { return pick("Failed: ", "失败：") + singleLine(output, 120); }
QString connected() { return pick("Connected", "已连接"); }
QString cannotStart() { return pick("Couldn't start ssh", "无法启动 ssh"); }
QString disconnected() { return pick("Disconnected; reconnecting in 30 s", "连接断开，30 秒后重连"); }
QString timedOut() { return pick("Timed out", "连接超时"); }
}  // namespace remote_status

}  // namespace zarp::native_island
