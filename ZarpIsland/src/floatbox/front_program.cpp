// GIO first: its headers use a member named "signals", which Qt defines.
#include <gio/gdesktopappinfo.h>

#include "floatbox/front_program.h"

#include <QFile>
#include <QFileInfo>

#include "clipboard/clip_images.h"

namespace zarp::native_island::floatbox {

QString programKey(const FrontProgram& program) {
  return program.desktopId.isEmpty() ? program.wmClass : program.desktopId;
}

bool programDisabled(const QStringList& disabled, const FrontProgram& program) {
  // The empty checks matter: without them an empty entry in the list would match every program
  // that lacks that key.
  return (!program.desktopId.isEmpty() && disabled.contains(program.desktopId)) ||
         (!program.wmClass.isEmpty() && disabled.contains(program.wmClass));
}

QString programLabel(const FrontProgram& program) {
  return program.name.isEmpty() ? programKey(program) : program.name;
}

namespace {

// The id and localized name of a desktop file; none when GIO does not take
// it as a program (hidden, not shown here, broken).
std::optional<FrontProgram> programFromDesktopFile(const QString& path) {
  // GIO takes file names in the system's encoding, hence the local 8-bit form.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.toLocal8Bit().constData());
  if (info == nullptr) return std::nullopt;
  FrontProgram program;
  // Only the last suffix goes: "org.gnome.TextEditor.desktop" becomes "org.gnome.TextEditor",
  // where baseName() would leave just "org".
  program.desktopId = QFileInfo(path).completeBaseName();
  // The name belongs to `info`, so it is copied into a QString before the reference is dropped.
  if (const char* name = g_app_info_get_display_name(G_APP_INFO(info))) program.name = QString::fromUtf8(name);
  g_object_unref(info);
  return program;
}

std::optional<FrontProgram> programFromKey(const QString& key) {
  if (key.isEmpty()) return std::nullopt;
  const auto file = clip::find_desktop_file(key.toStdString());
  if (!file) return std::nullopt;
  return programFromDesktopFile(QString::fromStdString(file->string()));
}

}  // namespace

FrontProgram identifyProgram(const QString& applicationId, const QString& wmClass, const QString& executable) {
  // The keys are tried from most to least exact, and the first that leads to a usable desktop file
  // wins; empty ones are skipped by programFromKey().
  for (const QString& key : {applicationId, wmClass, executable}) {
    if (auto found = programFromKey(key)) {
      // The window's own class is kept whichever key matched, so that programDisabled() can still
      // match a list entry stored by class.
      found->wmClass = wmClass;
      return *found;
    }
  }
  // With no desktop file the class alone identifies the program, and programLabel() falls back to
  // it.
  return FrontProgram{QString(), wmClass, QString()};
}

QString storedProgramLabel(const QString& key) {
  // A desktop file without a display name is treated like none, so the label is never empty for a
  // key that isn't.
  const auto found = programFromKey(key);
  return found && !found->name.isEmpty() ? found->name : key;
}

QString executableOf(qint64 pid) {
  if (pid <= 0) return {};
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The kernel separates arguments with NUL bytes, so the first piece is the command:
  // "/usr/bin/gedit", NUL, "a.txt" gives "gedit". An empty command line gives an empty name.
  const QByteArray first = file.read(4096).split('\0').value(0);
  return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

}  // namespace zarp::native_island::floatbox
