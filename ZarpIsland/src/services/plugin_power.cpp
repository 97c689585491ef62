/*
 * Relays logind's sleep signal to a plain function pointer through one QObject that the
 * application owns as its child.
 */
#include "services/plugin_power.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace zarp::native_island {

bool PluginPower::install(Callback callback) {
  static bool installed = false;
  // A call refused for a null callback or a missing application leaves the flag unset, so a later
  // call can still install.
  if (installed || callback == nullptr || QCoreApplication::instance() == nullptr) return false;
  installed = true;
  // Lives with the application; the connection holds it for the whole run.
  auto* power = new PluginPower(callback);
  power->setParent(QCoreApplication::instance());
  return QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "PrepareForSleep", power,
                                              SLOT(prepareForSleep(bool)));
}

void PluginPower::prepareForSleep(bool goingToSleep) { callback_(goingToSleep); }

}  // namespace zarp::native_island
