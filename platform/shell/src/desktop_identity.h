// How the desktop recognises the program's windows: the X window class of
// every window (GTK's and Qt's) is the application identifier, which is also
// the name of the installed desktop entry (its StartupWMClass) and of the
// icon, so a launcher groups the windows under the entry and shows its icon.
// The icon is read from beside the program (<prefix>/share/icons, where the
// install puts it) when it is there, so a tree installed into a prefix
// outside the desktop's data folders has it too; else from the icon theme.
#pragma once

#include <string>

namespace zarp::shell {

// After gtk_init (which sets the class from the program's name), before the
// first window: GTK's windows' class and icon.
void set_gtk_window_identity(const std::string& identifier, const std::string& program);

// After the QApplication exists: the same for Qt's windows.
void set_qt_window_identity(const std::string& identifier, const std::string& program);

}  // namespace zarp::shell
