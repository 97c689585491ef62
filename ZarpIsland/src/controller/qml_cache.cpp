/*
 * Gives QML_DISK_CACHE_PATH a value under the user's cache folder, unless it already has one.
 */
#include "controller/qml_cache.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace zarp::native_island {

void use_application_qml_cache() {
  if (!qEnvironmentVariableIsEmpty("QML_DISK_CACHE_PATH")) return;
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // The XDG rules say to ignore a relative path.
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + "/.cache";
  qputenv("QML_DISK_CACHE_PATH", (cache + "/" + ZARP_APP_IDENTIFIER + "/qmlcache").toUtf8());
}

}  // namespace zarp::native_island
