// The permission guide: GNOME's settings open at the permission's page and a
// small panel follows under their window, with the program's tile (dragged
// as its desktop file), an arrow, the caller's instruction line and a back
// button (a done button for kinds whose state cannot be read). Every 0.15 s
// it reads the permission (off the main thread) and looks for the settings
// window; it shows the granted line and ends 0.9 s later once granted, and
// ends on the 13th poll in a row after the settings window has gone. Ending,
// for whatever reason, reports the status once through the permission
// callback.
#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "permissions/guide_rules.h"

class QQuickView;

namespace zarp::native_island {

class PermissionGuide : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString titleHtml READ titleHtml NOTIFY changed)
  Q_PROPERTY(bool granted READ granted NOTIFY changed)

 public:
  struct Services {
    // Blocking; read on a worker.
    std::function<int32_t(const std::string& kind)> status;
    std::function<void(const std::string& change)> report;
    // The settings window, when one shows.
    std::function<std::optional<QRect>()> settingsWindow;
    // Brings the program back to the front (a guide the core opened).
    std::function<void()> activateApp;
  };

  PermissionGuide(std::string kind, PermissionGuideTexts texts, Services services);
  ~PermissionGuide() override;

  // Ends the guide and reports the status; only the first call does so.
  Q_INVOKABLE void finish();
  // The back and done buttons, and the end of the granted confirmation: the
  // guide ends and the program comes back to the front.
  Q_INVOKABLE void dismiss();
  bool finished() const { return finished_; }
  QQuickView* window() const { return view_; }

  QString titleHtml() const;
  bool granted() const { return granted_; }

 signals:
  void changed();

 private:
  void poll();
  void place();
  void showGranted();

  std::string kind_;
  PermissionGuideTexts texts_;
  Services services_;
  QQuickView* view_ = nullptr;
  QTimer timer_;
  GuideFollow follow_;
  std::optional<QRect> placed_;
  std::shared_ptr<std::optional<int32_t>> lastStatus_ = std::make_shared<std::optional<int32_t>>();
  bool reading_ = false;
  bool granted_ = false;
  bool finished_ = false;
};

}  // namespace zarp::native_island
