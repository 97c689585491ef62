// The front program as the float box's per-program list names it: by its
// desktop-file id where one is found, else by its X11 window class (the
// only key older lists hold, so those keep working).
#pragma once

#include <QString>
#include <QStringList>

namespace zarp::native_island::floatbox {

struct FrontProgram {
  QString desktopId;  // "org.gnome.TextEditor"; empty without a desktop file
  QString wmClass;
  QString name;  // the desktop file's display name; empty without one
  bool operator==(const FrontProgram&) const = default;
};

// The key a new "Stay out of" entry stores: the desktop-file id, else the class.
QString programKey(const FrontProgram& program);
// Whether `disabled` keeps the program out, by either of its keys.
bool programDisabled(const QStringList& disabled, const FrontProgram& program);
// What the menu calls it: its display name, else its key.
QString programLabel(const FrontProgram& program);

// The desktop file behind a window: the GTK application id names it
// exactly; else the window class (as the file's name or its
// StartupWMClass); else the process's executable name. Reads the XDG data
// folders (and GIO for the localized name).
FrontProgram identifyProgram(const QString& applicationId, const QString& wmClass, const QString& executable);
// The display name of the program that a stored key names, else the key.
QString storedProgramLabel(const QString& key);
// The executable's file name from /proc/<pid>/cmdline; empty when unreadable.
QString executableOf(qint64 pid);

}  // namespace zarp::native_island::floatbox
