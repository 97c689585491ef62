// The tray panel on screen: a frameless, always-on-top Qt Quick window that
// drops down under (or, low on the screen, rises above) the status item,
// takes the keyboard when shown, and hides on Escape, on losing the focus,
// on a second click of the status item and after every action. Its rounded
// corners are the window's X shape, so nothing around them draws or takes
// clicks without a compositor.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <memory>
#include <optional>

#include "tray/tray_model.h"
#include "tray/tray_placement.h"
#include "zarp/island/zarp_island.h"

class QQuickView;

namespace zarp::native_island {

class TrayController : public QObject {
  Q_OBJECT

 public:
  explicit TrayController(ZarpHostCallback callback);
  ~TrayController() override;

  TrayModel& model() { return model_; }
  QQuickView* window() const { return view_; }
  std::optional<QRect> anchor() const { return anchor_; }

  void toggle(const QRect& anchor);
  void hidePanel();
  void update(const char* json);
  // When shown: one deferred re-fit of the height (the content changed).
  void refitIfVisible();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(const QRect& anchor);
  void stopTracking();
  void fitToContent();
  void tick();
  void focusLost();
  void send(const std::string& action, const std::optional<std::string>& eventId,
            const std::optional<std::string>& text);
  int fittingHeight() const;
  void applyFrame(const QRect& frame);
  void writeProbe();

  TrayModel model_;
  QQuickView* view_ = nullptr;
  ZarpHostCallback callback_;
  QTimer ticker_;
  std::optional<QRect> anchor_;
  bool hangsBelow_ = true;
  TrayCloseRule closeRule_;
  QString probePath_;
  qint64 shownAtMs_ = 0, firstFrameAtMs_ = 0;  // for the probe
};

}  // namespace zarp::native_island
