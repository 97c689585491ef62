// The desktop's programs for a file (GIO's application list for its content
// type), for the cards' "Open With" menu, and opening the file with one.
#pragma once

#include <QString>

#include <vector>

namespace zarp::capture {

struct DesktopApp {
  QString id;    // the desktop file's id
  QString name;  // as the desktop shows it
};
std::vector<DesktopApp> apps_for_file(const QString& file);
bool open_with_app(const QString& appId, const QString& file);

}  // namespace zarp::capture
