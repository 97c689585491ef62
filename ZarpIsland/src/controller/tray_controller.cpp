/*
 * Runs the tray panel from one toggle to the next. toggle() opens or closes it, show() refreshes
 * the model, places the window and starts a one-second ticker, and a focus loss, Escape or an
 * action ends in hidePanel(). Data comes in as JSON through update() and goes out through send()
 * to the host's callback. Height changes go through fitToContent(), mostly queued so that the
 * views have laid out before they are measured. The model, the view and the ticker are shared by
 * these paths, and the view must go before the model its QML reads.
 */
#include "controller/tray_controller.h"

#include <QCursor>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QSaveFile>
#include <QScreen>

#include "controller/island_outline.h"
#include "controller/probe.h"
#include "tips/island_tip_window.h"
#include "tray/tray_values.h"
#include "views/offline_engine.h"
#include "zarp/base/json.h"

#include <cmath>

namespace zarp::native_island {

namespace {

constexpr int kCornerRadius = 12;

// The panel's corners as the window's shape.
QRegion rounded_region(QSize size) {
  // A QRegion holds whole pixels only, so the curve is flattened to a polygon and its points are
  // rounded.
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
  return QRegion(path.toFillPolygon().toPolygon());
}

// The desktop's colours, opaque: without a compositor a translucent panel
// would show black.
QVariantMap desktop_colors() {
  const QPalette palette = QGuiApplication::palette();
  QColor text = palette.color(QPalette::WindowText);
  // The secondary colour is the text colour at 55% opacity, so it stays readable over a light or a
  // dark window colour alike.
  QColor secondary = text;
  secondary.setAlphaF(0.55);
  return {
      {"window", palette.color(QPalette::Window)},
      {"text", text},
      {"secondary", secondary},
      {"accent", palette.color(QPalette::Highlight)},
      {"accentText", palette.color(QPalette::HighlightedText)},
      {"green", QColor(0x28, 0xa7, 0x45)},
      {"orange", QColor(0xff, 0x95, 0x00)},
  };
}

// A point between or outside the screens belongs to none, hence the fallback to the primary
// screen. Without any screen the result is empty, and the placement functions receive it that way.
std::optional<QRect> usable_area(const QRect& anchor) {
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  return screen->availableGeometry();
}

}  // namespace

TrayController::TrayController(ZarpHostCallback callback) : callback_(callback) {
  register_island_view_types();
  model_.send = [this](const std::string& action, const std::optional<std::string>& eventId,
                       const std::optional<std::string>& text) { send(action, eventId, text); };
  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });

  view_ = new QQuickView;
  keep_engine_offline(*view_->engine());
  view_->setTitle("Zarp Calendar");
  // A tool window: no task-bar entry; it still takes the keyboard when shown.
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  const QVariantMap colors = desktop_colors();
  view_->setColor(colors.value("window").value<QColor>());
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  // The context properties are set before setSource(), because the QML is evaluated as it loads
  // and its bindings look these names up then.
  view_->rootContext()->setContextProperty("tray", &model_);
  view_->rootContext()->setContextProperty("trayColors", colors);
  view_->rootContext()->setContextProperty("trayFixedFont",
                                           QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  view_->setSource(QUrl("qrc:/island/tray/TrayView.qml"));
  view_->resize(kTrayPanelWidth, kTrayMinHeight);
  // The views lay out on their next polish, after the change that grew
  // them: the refit follows their height rather than the change.
  if (QQuickItem* root = view_->rootObject())
    connect(root, &QQuickItem::implicitHeightChanged, this, [this] { refitIfVisible(); });
  view_->installEventFilter(this);
  // Hiding the panel takes its activation away too. The isVisible() test leaves that case alone,
  // so only a loss while the panel is up counts.
  connect(view_, &QWindow::activeChanged, this, [this] {
    if (!view_->isActive() && view_->isVisible()) focusLost();
  });

  probePath_ = qEnvironmentVariable("ZARP_TRAY_PROBE");
  if (!probePath_.isEmpty()) {
    connect(view_, &QQuickWindow::frameSwapped, this, [this] {
      // True only for the first frame after a show. Shown at 5000 with an earlier frame at 3000, a
      // swap at 5040 is recorded; at the next swap 5000 > 5040 fails and the value stays. The
      // signal may come from the render thread, but with `this` as context the handler runs in the
      // controller's thread.
      if (shownAtMs_ > firstFrameAtMs_) firstFrameAtMs_ = QDateTime::currentMSecsSinceEpoch();
      writeProbe();
    });
    connect(view_, &QWindow::visibleChanged, this, [this] { writeProbe(); });
    connect(view_, &QWindow::activeChanged, this, [this] { writeProbe(); });
    connect(&IslandTipWindow::shared(), &IslandTipWindow::shownChanged, this, [this] { writeProbe(); });
  }
}

TrayController::~TrayController() {
  stopTracking();
  if (view_ != nullptr) {
    // The window and its views report nothing back while they go.
    view_->removeEventFilter(this);
    QObject::disconnect(view_, nullptr, this, nullptr);
    // Disconnecting the view covers only the signals it sends itself; the root item's height
    // signal is a separate connection.
    if (QQuickItem* root = view_->rootObject()) QObject::disconnect(root, nullptr, this, nullptr);
    view_->close();
    // Deleted here rather than later, since the QML context holds a plain pointer to model_, which
    // is destroyed after this body ends.
    delete view_;
    view_ = nullptr;
  }
}

void TrayController::toggle(const QRect& anchor) {
  // Asked before isVisible(): if this same click has already closed the panel by taking its focus,
  // the panel is hidden by now and the test below would open it again.
  if (closeRule_.swallowToggle(QDateTime::currentMSecsSinceEpoch())) return;
  if (view_->isVisible()) {
    hidePanel();
    return;
  }
  show(anchor);
}

void TrayController::show(const QRect& anchor) {
  // Taken before any work, so the probe's time to the first frame includes the refresh and the
  // layout.
  shownAtMs_ = QDateTime::currentMSecsSinceEpoch();
  stopTracking();
  anchor_ = anchor;
  model_.refreshNow();
  const std::optional<QRect> usable = usable_area(anchor);
  // Decided once per show and handed to the later refits, so the panel does not change sides while
  // it is open.
  hangsBelow_ = tray_hangs_below(anchor, usable);
  applyFrame(tray_panel_frame(anchor, usable, tray_fitted_height(fittingHeight())));
  view_->show();
  view_->raise();
  view_->requestActivate();
  model_.raiseFocusCapture();
  ticker_.start();
  // The content may still grow once laid out with the new data.
  QMetaObject::invokeMethod(
      this, [this] { fitToContent(); }, Qt::QueuedConnection);
}

void TrayController::stopTracking() { ticker_.stop(); }

void TrayController::hidePanel() {
  stopTracking();
  if (view_ != nullptr && view_->isVisible()) view_->hide();
}

void TrayController::update(const char* json) {
  // A hidden panel still takes the new data; only the refit is skipped. When applyText() returns
  // false, the height is left alone.
  if (json == nullptr || !model_.applyText(json)) return;
  refitIfVisible();
}

void TrayController::refitIfVisible() {
  if (!view_->isVisible()) return;
  // Queued, so the measuring happens after the current change has been handled. The panel may hide
  // in between, which is why fitToContent() tests the visibility again.
  QMetaObject::invokeMethod(
      this, [this] { fitToContent(); }, Qt::QueuedConnection);
}

int TrayController::fittingHeight() const {
  QQuickItem* root = view_->rootObject();
  // Rounded up so that the last row is not cut: an implicit height of 200.2 gives 201. Without a
  // root item the minimum height stands in.
  return root == nullptr ? kTrayMinHeight : static_cast<int>(std::ceil(root->implicitHeight()));
}

void TrayController::applyFrame(const QRect& frame) {
  // The mask is set even when the geometry already matches, as on a first show at an unchanged
  // frame. It depends on the size alone, being in window coordinates.
  if (view_->geometry() != frame) view_->setGeometry(frame);
  view_->setMask(rounded_region(frame.size()));
}

void TrayController::fitToContent() {
  if (!view_->isVisible()) return;
  const int height = tray_fitted_height(fittingHeight());
  if (!tray_refit_needed(view_->height(), height)) return;
  applyFrame(tray_refit_frame(view_->geometry(), height, hangsBelow_));
}

void TrayController::tick() {
  // Read before the refresh so that crossing zero shows. From 400 ms to 0 the answers differ and a
  // refit is queued; from 5000 to 4000 both are true and nothing moves.
  const bool before = model_.pluginRemainingMs() > 0;
  model_.refreshNow();
  // The timer card comes and goes with the time left: refit only then.
  if (before != (model_.pluginRemainingMs() > 0))
    QMetaObject::invokeMethod(
        this, [this] { fitToContent(); }, Qt::QueuedConnection);
}

void TrayController::focusLost() {
  // The click on the status item that took the focus closes the panel here;
  // its toggle, which follows, must not open it again.
  if (anchor_ && anchor_->contains(QCursor::pos())) closeRule_.closedByAnchor(QDateTime::currentMSecsSinceEpoch());
  hidePanel();
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the window are looked at here. Returning true keeps a key from the QML
  // items; false lets it through to them.
  if (watched != view_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Super stands for Command: Control+Super+C comes back to the capture
  // field; Control+C alone stays copy.
  const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
  // The match is exact among the four modifiers kept above: adding Shift or Alt breaks it, while
  // other flags such as the keypad's were masked out.
  if (key->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::MetaModifier)) {
    model_.raiseFocusCapture();
    return true;
  }
  if (key->key() == Qt::Key_Escape) {
    hidePanel();
    return true;
  }
  return false;
}

void TrayController::send(const std::string& action, const std::optional<std::string>& eventId,
                          const std::optional<std::string>& text) {
  // The panel hides first, so it is already gone when the host acts, and it hides even when there
  // is no callback.
  hidePanel();
  if (callback_ == nullptr) return;
  const std::string json = tray_action_json(action, eventId, text);
  // The text lives only until this function returns, so the callback must copy whatever it wants
  // to keep.
  callback_(json.c_str());
}

void TrayController::writeProbe() {
  Json controls = Json::object();
  collect_controls(view_->rootObject(), controls);
  QQuickItem* focused = view_->activeFocusItem();
  Json upcoming = Json::array();
  for (const QVariant& row : model_.upcoming()) upcoming.push_back(row.toMap().value("title").toString().toStdString());
  Json state = {
      {"visible", view_->isVisible()},
      {"active", view_->isActive()},
      {"window", rect_json(view_->geometry())},
      {"anchor", anchor_ ? rect_json(*anchor_) : Json(nullptr)},
      {"focused", focused == nullptr ? std::string() : focused->objectName().toStdString()},
      {"idea", model_.idea().toStdString()},
      {"focusTitle", model_.focus().value("title").toString().toStdString()},
      {"upcoming", upcoming},
      {"timerClock", model_.timer().value("clock").toString().toStdString()},
      {"focusCapture", model_.focusCapture()},
      // When the last show began and its first frame was swapped (epoch ms).
      {"shownAtMs", shownAtMs_},
      {"firstFrameAtMs", firstFrameAtMs_},
      {"controls", controls},
      // The shared hover label's frame while it shows.
      {"tip", IslandTipWindow::shared().isShown() ? rect_json(IslandTipWindow::shared().frame()) : Json(nullptr)},
  };
  // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader polling the
  // path finds either the previous state or the new one, never half of one.
  QSaveFile file(probePath_);
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = dump_json(state);
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.commit();
}

}  // namespace zarp::native_island
