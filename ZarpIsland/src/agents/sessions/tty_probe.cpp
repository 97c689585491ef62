/*
 * Finds the processes attached to a terminal by comparing device numbers, then judges the terminal
 * by their names. processesOnTerminal takes the device's major and minor numbers from stat and
 * walks /proc for processes whose tty field decodes to the same pair; terminalHasNonShellProcess
 * then reads the names of those pids. Nothing but the constant name list is kept between calls, so
 * an answer holds only for the moment it was read.
 */
#include "agents/sessions/tty_probe.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarp::native_island {

namespace {

// The tty field (the 7th) of /proc/<pid>/stat: after the command name, which
// sits in parentheses and may itself hold spaces and parentheses.
std::optional<long> ttyNumberOf(const QByteArray& stat) {
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  // For "42 (a) b) S 1 42 42 34816" the cut after the last parenthesis and its space leaves "S 1
  // 42 42 34816", so index 4 is 34816.
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // state, ppid, pgrp, session, tty_nr
  if (fields.size() < 5) return std::nullopt;
  bool ok = false;
  const long number = fields[4].toLong(&ok);
  return ok ? std::optional<long>(number) : std::nullopt;
}

QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(4096);
}

}  // namespace

const QStringList& shellProcessNames() {
  static const QStringList names{"login", "sh",   "bash", "zsh", "fish", "dash",
                                 "ksh",   "tcsh", "csh",  "nu",  "pwsh", "xonsh"};
  return names;
}

std::optional<QList<qint64>> processesOnTerminal(const QString& ttyPath) {
  struct stat device {};
  if (::stat(ttyPath.toLocal8Bit().constData(), &device) != 0) return std::nullopt;
  const unsigned wantedMajor = major(device.st_rdev);
  const unsigned wantedMinor = minor(device.st_rdev);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  QList<qint64> pids;
  while (dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    const QString folder = QStringLiteral("/proc/") + QString::fromLatin1(name);
    const std::optional<long> tty = ttyNumberOf(readSmallFile(folder + "/stat"));
    // Zero means no controlling terminal; a process that exits during the walk reads as empty and
    // is dropped here too.
    if (!tty || *tty == 0) continue;
    // The kernel's encoding of a device number in that field.
    const unsigned long encoded = static_cast<unsigned long>(*tty);
    const unsigned ttyMajor = (encoded >> 8) & 0xfff;
    // The minor number is split around the major: 0x108803 gives major 0x88 (136) and minor 0x03
    // plus 0x100, which is 259.
    const unsigned ttyMinor = (encoded & 0xff) | ((encoded >> 12) & 0xfff00);
    if (ttyMajor == wantedMajor && ttyMinor == wantedMinor) pids.append(QByteArray(name).toLongLong());
  }
  ::closedir(proc);
  return pids;
}

bool terminalHasNonShellProcess(const QString& ttyPath) {
  struct stat device {};
  // Examined first because processesOnTerminal answers none both for a lost device and for an
  // unreadable /proc, and the two need opposite answers here.
  if (::stat(ttyPath.toLocal8Bit().constData(), &device) != 0) return false;
  const std::optional<QList<qint64>> pids = processesOnTerminal(ttyPath);
  if (!pids) return true;
  for (qint64 pid : *pids) {
    QString command = QString::fromUtf8(readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
    if (command.startsWith('-')) command.remove(0, 1);
    if (!command.isEmpty() && !shellProcessNames().contains(command)) return true;
  }
  return false;
}

}  // namespace zarp::native_island
