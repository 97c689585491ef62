// The clipboard history's C entry points: each copies its text at once and
// queues the work on the Qt application's thread, so the calls run in order
// there whatever thread made them. Without a Qt application nothing happens.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_controller.h"
#include "capture/capture_files.h"
#include "capture/loose_takes.h"
#include "capture/recording_module.h"
#include "capture/selection_view.h"
#include "clipboard/clipboard_session.h"
#include "clipboard/history_capture.h"
#include "clipboard/shelf_view.h"
#include "controller/git_desktop.h"
#include "controller/x11_windows.h"
#include "shared/language.h"
#include "zarp/base/utf8.h"
#include "zarp/island/zarp_island.h"

namespace {

// The shelf of the running history; none while it is off or without a
// window system.
// One still here at the process's exit (the loop never ended) is left alone
// rather than destroyed without Qt.
struct ShelfSlot {
  std::unique_ptr<zarp::capture::CaptureController> capture;
  // Controllers of a history that stopped while a take, an editor or a pin
  // was open: kept until that work is done, then destroyed.
  std::vector<std::unique_ptr<zarp::capture::CaptureController>> retired;
  QTimer* reaper = nullptr;
  std::unique_ptr<zarp::clip::ShelfView> view;
  // The video windows the history opened, kept while they are shown (the
  // closed ones go when the next one opens), with the movie each shows and
  // the files made in it (trims, GIFs).
  struct VideoWindow {
    std::unique_ptr<QWidget> window;
    std::shared_ptr<std::vector<std::filesystem::path>> files;
  };
  std::vector<VideoWindow> videoWindows;
  ~ShelfSlot() {
    if (QCoreApplication::instance() == nullptr) {
      for (auto& shown : videoWindows) (void)shown.window.release();
      for (auto& controller : retired) (void)controller.release();
      (void)view.release();
      (void)capture.release();
    }
  }
};

ShelfSlot& slot() {
  static ShelfSlot held;
  return held;
}

std::unique_ptr<zarp::clip::ShelfView>& shelf() { return slot().view; }

zarp::clip::ClipboardSession* session();

// A loose take is in use while a card of a capture controller shows it, a
// shown video window has it (or made it), or the running history names it.
bool loose_take_in_use(const std::filesystem::path& file) {
  auto& held = slot();
  if (held.capture && held.capture->showsFile(file)) return true;
  for (const auto& controller : held.retired)
    if (controller->showsFile(file)) return true;
  for (const auto& shown : held.videoWindows)
    if (shown.window->isVisible() && std::find(shown.files->begin(), shown.files->end(), file) != shown.files->end())
      return true;
  if (zarp::clip::ClipboardController* history = session()->current())
    for (const zarp::clip::ClipEntry& entry : history->store().entries())
      for (const std::string& url : entry.urls)
        if (std::filesystem::path(QUrl(QString::fromStdString(url)).toLocalFile().toStdString()).lexically_normal() ==
            file)
          return true;
  return false;
}

void run_reaper();

// Removes the loose takes nothing uses now; the reaper looks again while
// some are still in use.
void sweep_loose_takes() {
  const auto folder = zarp::capture::recordings_folder();
  if (!folder) return;
  if (zarp::capture::sweep_loose_takes(*folder, loose_take_in_use) > 0) run_reaper();
}

// Twice a second while a retired controller or a loose take waits: the
// controllers whose work is done go, then the takes nothing uses any more.
void reap_retired() {
  auto& retired = slot().retired;
  std::erase_if(retired, [](const auto& controller) { return !controller->holdsOpenWork(); });
  const auto folder = zarp::capture::recordings_folder();
  const std::size_t loose = folder ? zarp::capture::sweep_loose_takes(*folder, loose_take_in_use) : 0;
  if (retired.empty() && loose == 0 && slot().reaper != nullptr) slot().reaper->stop();
}

void run_reaper() {
  if (slot().reaper == nullptr) {
    slot().reaper = new QTimer(QCoreApplication::instance());
    slot().reaper->setInterval(500);
    QObject::connect(slot().reaper, &QTimer::timeout, slot().reaper, reap_retired);
  }
  if (!slot().reaper->isActive()) slot().reaper->start();
}

// The history's capture goes with the history, but a running take, an open
// editor or pin stays as it is: its controller lives on without hot keys
// until they end (the movie is then still written and shown as a card).
void stop_capture() {
  if (!slot().capture) return;
  zarp::capture::setHistoryCaptureController(nullptr);
  slot().capture->shutDown();
  if (!slot().capture->holdsOpenWork()) {
    slot().capture.reset();
    return;
  }
  slot().retired.push_back(std::move(slot().capture));
  run_reaper();
}

// The running history's screen capture, with its global keys: finished
// captures become entries ("Screenshot") and its copies are our own writes.
// The recorder, the movies' Quick Look and the video window come from the
// recording module, opened with the first of them (FFmpeg stays out of the
// island's own process).
zarp::capture::CaptureController& start_capture(zarp::clip::ClipboardController& history) {
  stop_capture();
  slot().capture =
      std::make_unique<zarp::capture::CaptureController>(true, zarp::capture::desktop_services_with_recording_module());
  auto& capture = *slot().capture;
  zarp::capture::setHistoryCaptureController(&capture);
  zarp::clip::connect_capture_to_history(capture, history);
  // A movie in a video window: its new files (trimmed, a GIF) become entries
  // as recordings do, its Copy is the capture's copy. Without the module the
  // movie opens in the user's player.
  QPointer<zarp::capture::CaptureController> held(&capture);
  capture.openVideo = [held](const QString& file) {
    auto* module = zarp::capture::recording_module();
    if (module == nullptr || !held) {
      zarp::native_island::openForUser(file);
      return;
    }
    auto& windows = slot().videoWindows;
    std::erase_if(windows, [](const auto& shown) { return !shown.window->isVisible(); });
    auto files = std::make_shared<std::vector<std::filesystem::path>>(
        1, std::filesystem::path(file.toStdString()).lexically_normal());
    zarp::capture::VideoWindowHooks hooks;
    hooks.changed = [held, files](const QString& made) {
      files->push_back(std::filesystem::path(made.toStdString()).lexically_normal());
      if (held) {
        held->deliver(zarp::capture::CaptureResult::ofVideo(made));
      } else if (auto folder = zarp::capture::recordings_folder()) {
        zarp::capture::note_loose_take(*folder, made);  // its controller is gone: no history takes it
      }
      run_reaper();
    };
    hooks.copy = [held](const QString& movie) {
      if (held) held->copy(zarp::capture::CaptureResult::ofVideo(movie));
    };
    hooks.reveal = zarp::native_island::revealInFileManager;
    windows.push_back({std::unique_ptr<QWidget>(module->openVideoWindow(file, std::move(hooks))), files});
  };
  return capture;
}

// What the shelf asks of the rest of the island: the capture's parts, and
// the desktop's file manager and default programs.
zarp::clip::ShelfHooks shelf_hooks(zarp::capture::CaptureController& capture) {
  zarp::clip::ShelfHooks hooks = zarp::clip::capture_shelf_hooks(capture);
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
      if (!front || front->wmClass.isEmpty()) return zarp::clip::focused_front_app();
      const std::string name = front->wmClass.toStdString();
      return zarp::clip::FrontApp{name, name};
    };
    options.retention = zarp::clip::stored_retention_seconds;
    if (auto recordings = zarp::capture::recordings_folder()) options.owned_files = *recordings;
    auto* created = new zarp::clip::ClipboardSession(std::move(options));
    created->setParent(QCoreApplication::instance());
    QObject::connect(created, &zarp::clip::ClipboardSession::controllerChanged, created, [created] {
      shelf().reset();
      stop_capture();
      if (created->current() != nullptr && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
          qEnvironmentVariable("ZARP_NATIVE_ISLAND") != "off")
        shelf() = std::make_unique<zarp::clip::ShelfView>(*created->current(),
                                                          shelf_hooks(start_capture(*created->current())));
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, created, [created] {
      shelf().reset();
      stop_capture();
      slot().retired.clear();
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
  on_main([text = zarp::utf8_lossy(config_json)] {
    session()->configure(text);
    // The first call of a run also takes the loose takes an earlier run left.
    sweep_loose_takes();
  });
}

void zarp_clipboard_clear(const char* folder) {
  if (folder == nullptr) return;
  on_main([text = zarp::utf8_lossy(folder)] { session()->clear(text); });
}

}  // extern "C"
