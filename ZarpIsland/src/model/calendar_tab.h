// The calendar tab as its view reads it: today's column (its header, at
// most five rows with their past and current states, the rest counted) and
// the following days under a budget of seven rows; a row's click closes
// the island and asks the host to open its event. Main thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace zarp::native_island {

class IslandModel;

class CalendarTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

 public:
  explicit CalendarTab(IslandModel& model, QObject* parent = nullptr);
  QVariantMap view() const;
  Q_INVOKABLE void openEvent(const QString& id);

 signals:
  void changed();

 private:
  IslandModel& model_;
  QTimer tick_;
};

}  // namespace zarp::native_island
