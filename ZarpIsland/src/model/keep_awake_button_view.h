// The header's keep-awake button as its view reads it: shown while the
// keep-awake tab is not, the cup's symbol and colour, and the status line
// of its tip. The menu itself is the controller's (it pops up a QMenu).
// Main thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace zarp::native_island {

class IslandModel;
class KeepAwakeService;

class KeepAwakeButtonView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QColor tint READ tint NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)

 public:
  KeepAwakeButtonView(IslandModel& model, KeepAwakeService& service, QObject* parent = nullptr);

  bool shown() const;
  QString symbol() const;
  QColor tint() const;
  QString statusLine() const;
  QString label() const;

 signals:
  void changed();

 private:
  IslandModel& model_;
  KeepAwakeService& service_;
};

}  // namespace zarp::native_island
