// The module's C entry points. Each runs on the main thread (the core posts
// there first) and does nothing while no island is installed.
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickView>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QDir>
#include <QThread>

#include <future>

#include "agents/session/agent_bridge.h"
#include "capture/capture_guide.h"
#include "capture/capture_overlay.h"
#include "capture/screen_freeze.h"
#include "controller/git_desktop.h"
#include "controller/island_controller.h"
#include "controller/permission_guide.h"
#include "controller/qml_cache.h"
#include "controller/tray_controller.h"
#include "controller/x11_windows.h"
#include "model/markdown_image.h"
#include "permissions/permission_prompts.h"
#include "permissions/permission_status.h"
#include "plugins/plugin_surfaces.h"
#include "services/plugin_power.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"
#include "zarp/places/location_permission.h"

namespace zarp::native_island {

namespace {

// The controller's window and timers belong to the Qt application: the
// island goes when the application's loop ends (below), and one still here
// at the process's exit is left alone rather than destroyed without Qt.
struct Slot {
  std::unique_ptr<IslandController> controller;
  ~Slot() {
    if (QCoreApplication::instance() == nullptr) (void)controller.release();
  }
};

std::unique_ptr<IslandController>& slot() {
  static Slot holder;
  return holder.controller;
}

// The tray panel's controller, held as the island's.
struct TraySlot {
  std::unique_ptr<TrayController> controller;
  ~TraySlot() {
    if (QCoreApplication::instance() == nullptr) (void)controller.release();
  }
};

std::unique_ptr<TrayController>& tray_slot() {
  static TraySlot holder;
  return holder.controller;
}

std::atomic<ZarpHostCallback> permission_callback{nullptr};

void report_permission_change(const std::string& change) {
  if (ZarpHostCallback callback = permission_callback.load()) callback(change.c_str());
}

// The permission guide on show, or the last one (finished); held as the
// island's controller is, and gone when the application's loop ends.
struct GuideSlot {
  std::unique_ptr<PermissionGuide> guide;
  ~GuideSlot() {
    if (QCoreApplication::instance() == nullptr) (void)guide.release();
  }
};

std::unique_ptr<PermissionGuide>& guide_slot() {
  static GuideSlot holder;
  return holder.guide;
}

// Made on first use in a process with a Qt application; none without one.
PermissionPrompts* permission_prompts() {
  if (QCoreApplication::instance() == nullptr) return nullptr;
  static PermissionPrompts* prompts = [] {
    PermissionPrompts::Services services;
    services.askLocation = [] {
      // The agent's question waits for the user; a minute is the most a
      // question is waited for.
      return places::location_permission_request(ZARP_APP_IDENTIFIER, std::chrono::minutes(1));
    };
    services.locationNow = [] { return places::remembered_location_answer(); };
    services.microphone = [] { return zarp_permission_status("microphone"); };
    services.report = report_permission_change;
    // Lives with the application (its child), answers nothing after.
    auto* made = new PermissionPrompts(std::move(services));
    made->setParent(QCoreApplication::instance());
    return made;
  }();
  return prompts;
}

char* copy_out(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

IslandController* installed_controller() { return slot().get(); }

}  // namespace zarp::native_island

namespace zarp::native_island {

// What screen capture asks of the island: its permission guide, the file
// manager and mail for the result cards.
void install_capture_desktop() {
  capture::install_guide_opener([](const std::string& kind, const PermissionGuideTexts& t) {
    QJsonObject texts{{"title", QString::fromStdString(t.title)},     {"hint", QString::fromStdString(t.hint)},
                      {"appName", QString::fromStdString(t.appName)}, {"done", QString::fromStdString(t.done)},
                      {"granted", QString::fromStdString(t.granted)}, {"close", QString::fromStdString(t.close)}};
    if (t.permission) texts["permission"] = QString::fromStdString(*t.permission);
    (void)zarp_permission_guide(kind.c_str(), QJsonDocument(texts).toJson(QJsonDocument::Compact).constData());
  });
  capture::OverlayServices services;
  services.reveal = [](const QString& file) { revealInFileManager(file); };
  services.mail = [](const QString& file) {
    QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), file});
  };
  capture::set_default_overlay_services(std::move(services));
}

}  // namespace zarp::native_island

using zarp::native_island::slot;

extern "C" {

void zarp_island_install(ZarpHostCallback callback) {
  if (QGuiApplication::instance() == nullptr) return;  // no window system in this process
  // The program without its island (the module answers as one with nothing
  // to show), for the tests of the core's side.
  if (qEnvironmentVariable("ZARP_NATIVE_ISLAND") == "off") return;
  // Before the model starts its desktop-settings worker: see the function.
  zarp::native_island::use_application_qml_cache();
  // A controller already installed is torn down first, so that its window
  // and key grabs do not outlive it.
  slot().reset();
  slot() = std::make_unique<zarp::native_island::IslandController>(callback);
  zarp::native_island::install_capture_desktop();
  static QMetaObject::Connection quitting;
  QObject::disconnect(quitting);
  quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                              QCoreApplication::instance(), [] { slot().reset(); });
}

void zarp_island_update(const char* snapshot_json) {
  if (!slot() || snapshot_json == nullptr) return;
  slot()->snapshotApplied();
  slot()->model().applySnapshotText(snapshot_json);
  if (auto* window = slot()->window()) window->update();
}

void zarp_island_ack(const char* ack_json) {
  if (!slot() || ack_json == nullptr) return;
  slot()->model().applyAcknowledgement(ack_json);
}

char* zarp_island_preferences(const char* request_json) {
  if (!slot() || request_json == nullptr) return nullptr;
  auto answer = slot()->model().preferencesRequest(request_json);
  return answer ? zarp::native_island::copy_out(*answer) : nullptr;
}

void zarp_island_free_string(char* text) { std::free(text); }

// {"session": id}: the island opens on that session; an unknown one does
// nothing.
void zarp_island_open_agent(const char* json) {
  if (!slot() || json == nullptr) return;
  auto parsed = zarp::parse_json(json);
  if (!parsed.ok() || !parsed->is_object()) return;
  auto it = parsed->find("session");
  if (it == parsed->end() || !it->is_string()) return;
  slot()->openAgent(QString::fromStdString(it->get<std::string>()));
}

// Called on the core's blocking worker. Only the session lookup goes to the
// main thread, and a main thread that does not answer within 3 seconds
// counts as no island ({"missing": true}) rather than holding the worker.
char* zarp_island_agent_session(const char* request_json) {
  using namespace zarp::native_island;
  zarp::Json request = zarp::Json::object();
  if (request_json != nullptr)
    if (auto parsed = zarp::parse_json(request_json); parsed.ok() && parsed->is_object()) request = std::move(*parsed);
  const AgentSessionLookup lookup = [](const QString& id) -> std::optional<AgentSession> {
    auto find = [id]() -> std::optional<AgentSession> {
      if (!slot() || !slot()->agents()) return std::nullopt;
      auto found = slot()->agents()->agents().find(id);
      if (found == slot()->agents()->agents().end()) return std::nullopt;
      return found->second;
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return std::nullopt;
    if (QThread::currentThread() == app->thread()) return find();
    auto answer = std::make_shared<std::promise<std::optional<AgentSession>>>();
    std::future<std::optional<AgentSession>> result = answer->get_future();
    QMetaObject::invokeMethod(
        app, [answer, find] { answer->set_value(find()); }, Qt::QueuedConnection);
    if (result.wait_for(std::chrono::seconds(3)) != std::future_status::ready) return std::nullopt;
    return result.get();
  };
  const std::string reply =
      zarp::dump_json(islandAgentSession(request, lookup, defaultInputRouteTools(QDir::homePath()), markdownImageData));
  char* out = static_cast<char*>(std::malloc(reply.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, reply.c_str(), reply.size() + 1);
  return out;
}

void zarp_island_destroy(void) { slot().reset(); }

// The tray panel. Without a window system, or with the native surfaces off
// (ZARP_NATIVE_ISLAND=off: the web tray page stands in), nothing is made and
// the other calls do nothing.
void zarp_tray_install(ZarpHostCallback callback) {
  using zarp::native_island::tray_slot;
  if (QGuiApplication::instance() == nullptr) return;
  if (qEnvironmentVariable("ZARP_NATIVE_ISLAND") == "off") return;
  zarp::native_island::use_application_qml_cache();
  tray_slot().reset();
  tray_slot() = std::make_unique<zarp::native_island::TrayController>(callback);
  static QMetaObject::Connection quitting;
  QObject::disconnect(quitting);
  quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                              QCoreApplication::instance(), [] { tray_slot().reset(); });
}

void zarp_tray_update(const char* tray_data_json) {
  if (auto& tray = zarp::native_island::tray_slot()) tray->update(tray_data_json);
}

void zarp_tray_toggle(const ZarpScreenRect* anchor) {
  auto& tray = zarp::native_island::tray_slot();
  if (!tray || anchor == nullptr) return;
  tray->toggle(QRect(anchor->x, anchor->y, std::max(anchor->width, 1), std::max(anchor->height, 1)));
}

void zarp_tray_hide(void) {
  if (auto& tray = zarp::native_island::tray_slot()) tray->hidePanel();
}

void zarp_permission_install(ZarpHostCallback callback) { zarp::native_island::permission_callback.store(callback); }

// Any thread: the probes block on the X server, the sound server or D-Bus.
int32_t zarp_permission_status(const char* kind) {
  if (kind == nullptr || !zarp::native_island::known_permission_kind(kind)) return 3;
  static const zarp::native_island::PermissionProbes probes = zarp::native_island::desktop_permission_probes();
  return zarp::native_island::permission_status(kind, probes);
}

bool zarp_permission_guide(const char* kind, const char* texts_json) {
  using namespace zarp::native_island;
  if (QGuiApplication::instance() == nullptr || kind == nullptr || texts_json == nullptr) return false;
  auto texts = decode_guide_texts(texts_json);
  if (!texts.ok()) return false;
  const auto command =
      guide_settings_command(kind, [](const QString& program) { return QStandardPaths::findExecutable(program); });
  if (!command) return false;
  // A guide still open ends first, so its status is reported before.
  if (auto& open = guide_slot()) open->finish();
  QProcess::startDetached(command->front(), command->mid(1));
  PermissionGuide::Services services;
  services.status = [](const std::string& k) { return zarp_permission_status(k.c_str()); };
  services.report = report_permission_change;
  services.settingsWindow = [] { return find_window_by_class(kSettingsWindowClass); };
  // A guide the core opened returns to the program when the person is done with it.
  services.activateApp = [] { activate_own_main_window(); };
  use_application_qml_cache();
  guide_slot() = std::make_unique<PermissionGuide>(kind, std::move(texts).value(), std::move(services));
  static QMetaObject::Connection quitting;
  QObject::disconnect(quitting);
  quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                              QCoreApplication::instance(), [] { guide_slot().reset(); });
  return true;
}

void zarp_permission_prompt(const char* kind, void* context, ZarpPermissionCompletion completion) {
  if (completion == nullptr) return;
  const std::string text = kind == nullptr ? std::string() : std::string(kind);
  auto* prompts = zarp::native_island::permission_prompts();
  if (prompts == nullptr || (text != "location" && text != "microphone")) {
    completion(context, 3);
    return;
  }
  prompts->prompt(text, [context, completion](int32_t status) { completion(context, status); });
}

void zarp_plugin_power_install(ZarpPowerCallback callback) { zarp::native_island::PluginPower::install(callback); }

void zarp_capture_own_windows_install(ZarpOwnWindowsCallback callback) {
  if (callback == nullptr) {
    zarp::capture::set_host_windows_hider(nullptr);
    return;
  }
  zarp::capture::set_host_windows_hider([callback](bool hide) { return static_cast<int>(callback(hide)); });
}

void zarp_plugin_surfaces_install(ZarpHostCallback callback) {
  zarp::native_island::PluginSurfaceModel::shared().setCallback(callback);
}

void zarp_plugin_surfaces_update(const char* cards_json) {
  using namespace zarp::native_island;
  if (cards_json == nullptr) return;
  PluginSurfaceHooks hooks;
  if (tray_slot()) hooks.refitTray = [] { tray_slot()->refitIfVisible(); };
  if (slot()) {
    IslandModel& model = slot()->model();
    hooks.islandTab = [&model] { return model.tab(); };
    hooks.forgetIslandContentHeight = [&model] { model.forgetContentHeight(); };
    if (model.sizeChanged) hooks.islandSizeChanged = model.sizeChanged;
  }
  PluginSurfaceModel::shared().apply(cards_json, hooks);
}

}  // extern "C"
