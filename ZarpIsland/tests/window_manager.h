// For suites that start a window manager (openbox) on their X server and
// need it to manage the windows they open next: it takes a while to start
// (over half a second on a loaded machine), so they wait for it to be up.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zarp::island_tests {

// Whether a window manager runs on the display: the root window names the
// manager's check window, and that window, alive, names itself (as window
// managers announce themselves). A killed manager's name stays on the root
// window, its window does not.
inline bool window_manager_running() {
  const auto check_window = [](const QStringList& where) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), where + QStringList{QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0) return QString();
    // "_NET_SUPPORTING_WM_CHECK(WINDOW): window id # 0x200001"
    const QString told = QString::fromUtf8(xprop.readAllStandardOutput());
    const qsizetype at = told.indexOf(QStringLiteral("# "));
    return at < 0 ? QString() : told.mid(at + 2).trimmed();
  };
  const QString id = check_window({QStringLiteral("-root")});
  return !id.isEmpty() && check_window({QStringLiteral("-id"), id}) == id;
}

}  // namespace zarp::island_tests
