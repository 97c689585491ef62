#include "floatbox/floatbox_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "zarp/base/utf8.h"

namespace zarp::native_island::floatbox {

FloatBoxBridge& FloatBoxBridge::shared() {
  static auto* bridge = new FloatBoxBridge();  // lives for the whole run, as the Parts' slot
  return *bridge;
}

FloatBoxBridge::~FloatBoxBridge() {
  // A host still here when the Qt application is gone is left alone rather
  // than destroyed without Qt.
  if (QCoreApplication::instance() == nullptr) (void)host_.release();
}

void FloatBoxBridge::install(void (*callback)(const char*), const Factory& factory) {
  if (host_ != nullptr || callback == nullptr) return;
  host_ = factory([callback](const std::string& request) { callback(request.c_str()); });
}

void FloatBoxBridge::update(const char* text) {
  if (text == nullptr || QCoreApplication::instance() == nullptr) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, copied = zarp::utf8_lossy(text)] {
        if (host_ != nullptr) host_->model().handleUpdate(copied);
      },
      Qt::QueuedConnection);
}

}  // namespace zarp::native_island::floatbox
