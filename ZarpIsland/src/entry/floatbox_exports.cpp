// The float box's C entry points: the install creates the controller once
// and keeps it for the run; updates from any thread are copied and applied
// on the Qt application's thread in call order (floatbox_bridge.h).
#include <QGuiApplication>

#include "controller/floatbox_probe.h"
#include "floatbox/floatbox_bridge.h"
#include "floatbox/floatbox_controller.h"
#include "zarp/island/zarp_island.h"

extern "C" {

void zarp_floatbox_install(ZarpHostCallback callback) {
  using namespace zarp::native_island::floatbox;
  FloatBoxBridge::shared().install(callback, [](FloatBoxBridge::Send send) -> std::unique_ptr<FloatBoxHost> {
    auto controller = std::make_unique<FloatBoxController>(std::move(send));
    // The end-to-end tests' view of the box, owned by the controller.
    if (auto probe = FloatBoxProbe::from_environment(*controller)) probe.release()->setParent(controller.get());
    return controller;
  });
}

void zarp_floatbox_update(const char* update_json) {
  zarp::native_island::floatbox::FloatBoxBridge::shared().update(update_json);
}

}  // extern "C"
