// The tray panel's observable state: the last document applied, the panel's
// clock, the capture field's text and the focus counter, with what the views
// draw from them as properties (recomputed from `now` on every change, so
// nothing here runs a timer). The views report every action through `send`.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tray/tray_data.h"

namespace zarp::native_island {

class TrayModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool english READ english NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
  Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
  // Empty while there is no item in focus.
  Q_PROPERTY(QVariantMap focus READ focus NOTIFY changed)
  Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY changed)
  // Empty while no plugin timer has time left.
  Q_PROPERTY(QVariantMap timer READ timer NOTIFY changed)
  Q_PROPERTY(QString idea READ idea WRITE setIdea NOTIFY ideaChanged)
  Q_PROPERTY(int focusCapture READ focusCapture NOTIFY focusCaptureChanged)

 public:
  using Send = std::function<void(const std::string& action, const std::optional<std::string>& eventId,
                                  const std::optional<std::string>& text)>;

  TrayModel();

  // The clock every time-based value reads; tests set their own.
  std::function<double()> clock;
  Send send = [](const std::string&, const std::optional<std::string>&, const std::optional<std::string>&) {};

  const TrayData& data() const { return data_; }
  double now() const { return nowMs_; }
  // A new document (replaced only when it differs) and the clock read again;
  // false for a text that is not a tray document (nothing changes).
  bool applyText(std::string_view text);
  void refreshNow();
  void raiseFocusCapture();
  double pluginRemainingMs() const;

  bool english() const;
  QVariantMap texts() const;
  QString dateLabel() const;
  QVariantMap focus() const;
  QVariantList upcoming() const;
  QVariantMap timer() const;
  QString idea() const { return idea_; }
  void setIdea(const QString& idea);
  int focusCapture() const { return focusCapture_; }

  // The views' actions.
  Q_INVOKABLE void openEvent(const QString& id);
  Q_INVOKABLE void startFocus();
  Q_INVOKABLE void deferFocus();
  // Enter in the capture field: nothing for a blank idea.
  Q_INVOKABLE void submitCapture();
  // The plugin timer's "open", "pause-resume" (by its status) or "finish".
  Q_INVOKABLE void pluginAction(const QString& kind);
  Q_INVOKABLE void footerAction(const QString& action);

 signals:
  void changed();
  void ideaChanged();
  void focusCaptureChanged();

 private:
  TrayData data_;
  double nowMs_ = 0;
  QString idea_;
  int focusCapture_ = 0;
};

}  // namespace zarp::native_island
