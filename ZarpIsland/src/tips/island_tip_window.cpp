/*
 * Shows one hover label at a time. A request stores the texts and the owner and starts a
 * single-shot timer; when it fires, present() checks the control again, places the label and shows
 * it, and an application-wide event filter watches for the input that takes it down. Hiding a
 * visible label notes the time, from which the next request's delay follows, so moving along a row
 * of controls need not wait again. The QML view is built at the first showing and reused.
 */
#include "tips/island_tip_window.h"

#include <QtQml/qqml.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <cmath>
#include <limits>

#include "tips/tip_placement.h"
#include "views/offline_engine.h"

namespace zarp::native_island {

namespace {

// Counts from its first call; only differences between two readings matter.
std::int64_t process_uptime_ms() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

// Long enough ago that the first label of the process waits for a rest.
constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;

}  // namespace

IslandTipWindow& IslandTipWindow::shared() {
  static auto* window = new IslandTipWindow;
  return *window;
}

// kLongAgo is half the minimum so that subtracting it from the clock cannot overflow.
IslandTipWindow::IslandTipWindow() : uptimeMs(process_uptime_ms), hiddenAt_(kLongAgo) {
  pending_.setSingleShot(true);
  connect(&pending_, &QTimer::timeout, this, &IslandTipWindow::present);
}

bool IslandTipWindow::isShown() const { return panel_ && panel_->isVisible(); }

QRectF IslandTipWindow::frame() const { return panel_ ? QRectF(panel_->geometry()) : QRectF(); }

void IslandTipWindow::show(const QString& title, const QString& key, QQuickItem* anchor) {
  if (!anchor) return;
  if (title.isEmpty()) {
    release(anchor);
    return;
  }
  pending_.stop();
  owner_ = anchor;
  title_ = title;
  key_ = key;
  // Even a delay of 0 goes through the timer, so present() runs from the event loop and not inside
  // this call.
  pending_.start(static_cast<int>(tip_delay_ms(isShown(), uptimeMs() - hiddenAt_)));
}

void IslandTipWindow::release(QQuickItem* anchor) {
  if (anchor && owner_ == anchor) hide();
}

void IslandTipWindow::hide() {
  pending_.stop();
  owner_ = nullptr;
  // A label still waiting for its timer leaves hiddenAt_ alone: only one that was really seen lets
  // the next come at once.
  if (isShown()) {
    panel_->hide();
    hiddenAt_ = uptimeMs();
    emit shownChanged();
  }
  watchEvents(false);
}

void IslandTipWindow::present() {
  // A control that left the screen, or a window that is hidden or faded
  // out, shows nothing.
  QQuickItem* anchor = owner_;
  if (!anchor || !anchor->isVisible()) return;
  QQuickWindow* host = anchor->window();
  if (!host || !host->isVisible() || !(host->opacity() > 0) || !host->screen()) return;
  // An item's opacity is its own value, without its parents', so a faded-out ancestor has to be
  // looked for.
  for (QQuickItem* item = anchor; item; item = item->parentItem())
    if (item->opacity() <= 0) return;

  const QRectF inScene = anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height()));
  const QRectF onScreen(QPointF(host->mapToGlobal(inScene.topLeft().toPoint())), inScene.size());

  if (!panel_) {
    panel_ = new QQuickView;
    keep_engine_offline(*panel_->engine());
    panel_->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus);
    panel_->setColor(Qt::transparent);
    panel_->setResizeMode(QQuickView::SizeViewToRootObject);
    panel_->setSource(QUrl("qrc:/zarp/tips/IslandTipLabel.qml"));
  }
  QQuickItem* label = panel_->rootObject();
  QSizeF size;
  if (label) {
    label->setProperty("title", title_);
    label->setProperty("key", key_);
    // The implicit size is read after the texts are set, and rounded up to whole pixels: 80.3 wide
    // becomes 81, so the window does not cut the label.
    size = QSizeF(std::ceil(label->implicitWidth()), std::ceil(label->implicitHeight()));
    label->setSize(size);
  }
  const QRectF frame = tip_frame(onScreen, size, host->screen()->geometry(), host->screen()->availableGeometry());
  panel_->setScreen(host->screen());
  panel_->setGeometry(frame.toRect());
  panel_->setTransientParent(host);
  panel_->show();
  watchEvents(true);
  // Also sent when a visible label moves to another control.
  emit shownChanged();
}

void IslandTipWindow::watchEvents(bool on) {
  if (on == watching_ || !QCoreApplication::instance()) return;
  if (on) QCoreApplication::instance()->installEventFilter(this);
  else QCoreApplication::instance()->removeEventFilter(this);
  watching_ = on;
}

bool IslandTipWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel: hide(); break;
    default: break;
  }
  // The event still reaches its target.
  return QObject::eventFilter(watched, event);
}

void register_island_tips() {
  // The one label window, for every engine that asks (the island's and the
  // tray panel's); it outlives them all.
  qmlRegisterSingletonType<IslandTipWindow>("ZarpIsland", 1, 0, "IslandTips", [](QQmlEngine*, QJSEngine*) -> QObject* {
    QObject* tips = &IslandTipWindow::shared();
    // Without this the QML engine would own the singleton and delete it when it goes, while other
    // engines still use it.
    QQmlEngine::setObjectOwnership(tips, QQmlEngine::CppOwnership);
    return tips;
  });
  qmlRegisterType(QUrl("qrc:/zarp/tips/IslandTip.qml"), "ZarpIsland", 1, 0, "IslandTip");
}

}  // namespace zarp::native_island
