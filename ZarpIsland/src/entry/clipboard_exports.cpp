// The clipboard history's C entry points: each copies its text at once and
// queues the work on the Qt application's thread, so the calls run in order
// there whatever thread made them. Without a Qt application nothing happens.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <cstdlib>
#include <memory>
#include <string>

#include "clipboard/clipboard_session.h"
#include "clipboard/shelf_view.h"
#include "controller/git_desktop.h"
#include "controller/x11_windows.h"
#include "model/settings_store.h"
#include "zarp/base/utf8.h"
#include "zarp/island/zarp_island.h"

namespace {

// The shelf of the running history; none while it is off or without a
// window system.
// One still here at the process's exit (the loop never ended) is left alone
// rather than destroyed without Qt.
struct ShelfSlot {
  std::unique_ptr<zarp::clip::ShelfView> view;
  ~ShelfSlot() {
    if (QCoreApplication::instance() == nullptr) (void)view.release();
  }
};

std::unique_ptr<zarp::clip::ShelfView>& shelf() {
  static ShelfSlot held;
  return held.view;
}

// What the shelf asks of the rest of the island. The screen capture's
// controller, its annotation editor and its video window are not part of
// this build yet: their controls show as unavailable.
zarp::clip::ShelfHooks shelf_hooks() {
  zarp::clip::ShelfHooks hooks;
  hooks.reveal = zarp::native_island::revealInFileManager;
  hooks.open_url = zarp::native_island::openForUser;
  return hooks;
}

// The program's history; gone, with a last save on disk, when the
// application's loop ends.
zarp::clip::ClipboardSession* session() {
  static zarp::clip::ClipboardSession* made = [] {
    zarp::clip::ControllerOptions options;
    options.front_app = []() -> std::optional<zarp::clip::FrontApp> {
      auto front = zarp::native_island::active_window();
      if (!front || front->wmClass.isEmpty()) return std::nullopt;
      const std::string name = front->wmClass.toStdString();
      return zarp::clip::FrontApp{name, name};
    };
    // How long unpinned entries stay: 1, 7, 30 or 365 days, else 30.
    const auto days = zarp::native_island::SettingsStore(zarp::native_island::SettingsStore::default_path())
                          .read("clipboardRetentionDays");
    options.retention_seconds = zarp::clip::retention_seconds_for(days ? std::atoll(days->c_str()) : 0);
    auto* created = new zarp::clip::ClipboardSession(std::move(options));
    created->setParent(QCoreApplication::instance());
    QObject::connect(created, &zarp::clip::ClipboardSession::controllerChanged, created, [created] {
      shelf().reset();
      if (created->current() != nullptr && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
          qEnvironmentVariable("ZARP_NATIVE_ISLAND") != "off")
        shelf() = std::make_unique<zarp::clip::ShelfView>(*created->current(), shelf_hooks());
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, created, [created] {
      shelf().reset();
      created->stop();
    });
    return created;
  }();
  return made;
}

void on_main(std::function<void()> work) {
  if (QCoreApplication::instance() == nullptr) return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

extern "C" {

void zarp_clipboard_configure(const char* config_json) {
  if (config_json == nullptr) return;
  on_main([text = zarp::utf8_lossy(config_json)] { session()->configure(text); });
}

void zarp_clipboard_clear(const char* folder) {
  if (folder == nullptr) return;
  on_main([text = zarp::utf8_lossy(folder)] { session()->clear(text); });
}

}  // extern "C"
