/*
 * Shows a small frameless window that guides the user through granting one permission. A 150 ms
 * timer drives poll(), which reads the status on a worker, keeps the window placed by the settings
 * window, and ends the guide when the permission is granted or the settings window is gone. All
 * endings meet in finish(), which finished_ lets through once and which reports the outcome.
 * Members are touched on the main thread; workers get copies and post their results back.
 */
#include "controller/permission_guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQmlContext>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

#include <thread>

#include "controller/island_outline.h"
#include "permissions/permission_status.h"
#include "views/offline_engine.h"

namespace zarp::native_island {

namespace {

// The program's desktop file, which the tile hands to whatever it is dropped on.
QString desktop_file_url() {
  const QString name = QString::fromUtf8(ZARP_APP_IDENTIFIER) + ".desktop";
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
  QStringList folders{data};
  // The user's own data folder is searched first, then the system ones in their order, with empty
  // parts skipped. If the file is nowhere, the result is still the path in the user's folder.
  for (const QString& folder : qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':'))
    if (!folder.isEmpty()) folders << folder;
  for (const QString& folder : folders)
    if (QFileInfo::exists(folder + "/applications/" + name))
      return QUrl::fromLocalFile(folder + "/applications/" + name).toString();
  return QUrl::fromLocalFile(data + "/applications/" + name).toString();
}

}  // namespace

PermissionGuide::PermissionGuide(std::string kind, PermissionGuideTexts texts, Services services)
    : kind_(std::move(kind)), texts_(std::move(texts)), services_(std::move(services)) {
  // The types, the offline setting and the context properties must all be in place before
  // setSource, as the QML uses them while it loads.
  register_island_view_types();
  view_ = new QQuickView;
  keep_engine_offline(*view_->engine());
  view_->setTitle("Permission guide");
  // The window stays on top but takes no focus, so the keyboard stays with the window the user is
  // working in.
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  const QPalette palette = QGuiApplication::palette();
  view_->setColor(palette.color(QPalette::Window));
  auto* context = view_->rootContext();
  context->setContextProperty("guide", this);
  context->setContextProperty("guideTexts",
                              QVariantMap{{"hint", QString::fromStdString(texts_.hint)},
                                          {"appName", QString::fromStdString(texts_.appName)},
                                          {"done", QString::fromStdString(texts_.done)},
                                          {"close", QString::fromStdString(texts_.close)},
                                          {"hasDone", kind_ == "system-audio" || kind_ == "notifications"},
                                          {"desktopFile", desktop_file_url()}});
  context->setContextProperty("guideColors", QVariantMap{{"window", palette.color(QPalette::Window)},
                                                         {"text", palette.color(QPalette::WindowText)},
                                                         {"accent", palette.color(QPalette::Highlight)}});
  view_->setSource(QUrl("qrc:/island/guide/GuideView.qml"));
  place();
  view_->show();
  timer_.setInterval(150);
  connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
  timer_.start();
}

PermissionGuide::~PermissionGuide() {
  timer_.stop();
  if (view_ != nullptr) {
    // Cut off first, so closing the view can't call back into an object being destroyed.
    QObject::disconnect(view_, nullptr, this, nullptr);
    view_->close();
    delete view_;
  }
}

QString PermissionGuide::titleHtml() const {
  return guide_title_html(granted_ ? texts_.granted : texts_.title, texts_.appName, texts_.permission);
}

void PermissionGuide::poll() {
  if (finished_) return;
  // The status of the last read, and the next read on a worker: a read may
  // wait on D-Bus or the sound server.
  if (*lastStatus_ == 1 && kind_ != "notifications") return showGranted();
  if (!reading_ && services_.status) {
    // Polls come every 150 ms and a read may take longer; the flag keeps it to one worker at a
    // time.
    reading_ = true;
    QPointer<PermissionGuide> self(this);
    // The guide may be destroyed during the read. The worker therefore holds copies and a
    // QPointer, which is tested only back on the main thread, and the result goes into
    // lastStatus_'s target, which the copy keeps reachable.
    std::thread([self, kind = kind_, status = services_.status, last = lastStatus_] {
      const int32_t value = status(kind);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [self, last, value] {
        *last = value;
        if (self) self->reading_ = false;
      });
    }).detach();
  }
  // A window found resets the count of misses; the guide ends only once follow_ judges that it has
  // been missing long enough.
  if (services_.settingsWindow && services_.settingsWindow()) {
    follow_.seen();
    place();
  } else if (follow_.missed()) {
    finish();
  }
}

void PermissionGuide::place() {
  std::optional<QRect> frame;
  // A settings window is followed wherever it goes. Without one the guide is centred on the
  // primary screen, but only if it was never placed, so it stays put when the settings window
  // vanishes.
  if (auto settings = services_.settingsWindow ? services_.settingsWindow() : std::nullopt)
    frame = guide_frame_under(*settings);
  else if (!placed_ && QGuiApplication::primaryScreen() != nullptr)
    frame = guide_frame_centred(QGuiApplication::primaryScreen()->availableGeometry());
  if (!frame || frame == placed_) return;
  placed_ = frame;
  view_->setGeometry(*frame);
}

void PermissionGuide::showGranted() {
  timer_.stop();
  granted_ = true;
  emit changed();
  // The granted title stays up for 900 ms. Closing the guide sooner is harmless, as dismiss() then
  // finds finished_ set.
  QTimer::singleShot(900, this, [this] { dismiss(); });
}

void PermissionGuide::dismiss() {
  if (finished_) return;
  finish();
  if (services_.activateApp) services_.activateApp();
}

void PermissionGuide::finish() {
  if (finished_) return;
  finished_ = true;
  timer_.stop();
  view_->hide();
  if (!services_.report) return;
  // Notifications cannot be read here; the others are read afresh on a
  // worker, and the change is reported on the main thread.
  if (kind_ == "notifications" || !services_.status) return services_.report(permission_change_json(kind_, 3));
  // Captures no guide, so the report still arrives if the guide is deleted right after finish().
  std::thread([kind = kind_, status = services_.status, report = services_.report] {
    const int32_t value = status(kind);
    QMetaObject::invokeMethod(QCoreApplication::instance(),
                              [kind, report, value] { report(permission_change_json(kind, value)); });
  }).detach();
}

}  // namespace zarp::native_island
