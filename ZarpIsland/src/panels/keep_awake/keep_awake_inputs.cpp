/*
 * Lists the current user's processes from a proc directory as pairs of program name and launching
 * desktop-file id, reading each process's comm and environ files and returning them in pid order.
 */
#include "panels/keep_awake/keep_awake_inputs.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zarp::native_island {

namespace {

// The first matching variable in environment order wins. A path such as
// /usr/share/applications/foo.desktop gives "foo"; an entry that leaves nothing is passed over.
QString desktopId(const QByteArray& environ) {
  for (const QByteArray& entry : environ.split('\0'))
    for (const char* name : {"GIO_LAUNCHED_DESKTOP_FILE=", "BAMF_DESKTOP_FILE_HINT="})
      if (entry.startsWith(name)) {
        QString file = QFileInfo(QString::fromUtf8(entry.mid(static_cast<qsizetype>(qstrlen(name))))).fileName();
        if (file.endsWith(QStringLiteral(".desktop"))) file.chop(8);
        if (!file.isEmpty()) return file;
      }
  return {};
}

}  // namespace

std::vector<std::pair<QString, QString>> runningApplications(const QString& procRoot) {
  std::vector<std::pair<long, std::pair<QString, QString>>> found;
  const uint me = ::getuid();
  const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool number = false;
    const long pid = entry.toLong(&number);
    if (!number) continue;
    const QString dir = procRoot + '/' + entry;
    // Other users' processes are left out by the owner of their directory.
    if (QFileInfo(dir).ownerId() != me) continue;
    QFile comm(dir + "/comm");
    // A process can exit between the listing and this read, so a failed open skips it. An
    // unreadable environ costs just the id, which stays empty.
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    QFile environ(dir + "/environ");
    const QString id = environ.open(QIODevice::ReadOnly) ? desktopId(environ.readAll()) : QString();
    found.push_back({pid, {name, id}});
  }
  // Directory names sort as text, which puts 10 before 9, so the order is made again on the
  // numeric pid.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<QString, QString>> apps;
  for (auto& [pid, app] : found) apps.push_back(std::move(app));
  return apps;
}

}  // namespace zarp::native_island
