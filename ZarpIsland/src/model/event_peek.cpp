// The event peek on the closed island: after every snapshot and on the
// projection refresh while no check is pending, the due reminder is chosen
// (its key is used up even when the island is open or pop-ups are paused,
// so it never shows late), shown for six seconds, and the next check of
// today is scheduled half a second after its minute.
#include <QDateTime>

#include <cmath>

#include "model/island_model.h"
#include "shared/language.h"

namespace zarp::native_island {

void IslandModel::refreshEventPeek() {
  eventPeekWork_.stop();
  if (!pref_.flag("enabled") || !pref_.flag("nMeet")) return;
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(this->now());
  const QString today = dayKey(now);
  const double nowMin = zarp::native_island::minuteOfDay(now);
  static const std::vector<IslandAgendaItem> kNone;
  const auto& agenda = snapshot_.agenda ? *snapshot_.agenda : kNone;
  const int lead = static_cast<int>(pref_.integer("lead"));
  if (auto choice = selectEventPeek(agenda, today, lead, eventPeeksShown_, nowMin)) {
    eventPeeksShown_.insert(choice->key);
    if (!open_ && !popUpsPaused()) showEventPeek(choice->peek);
  }
  if (auto check = nextEventPeekCheck(agenda, today, lead, nowMin)) {
    eventPeekWork_.setSingleShot(true);
    eventPeekWork_.setInterval(static_cast<int>(std::lround(eventPeekCheckDelay(*check, nowMin) * 1000)));
    disconnect(&eventPeekWork_, nullptr, this, nullptr);
    connect(&eventPeekWork_, &QTimer::timeout, this, [this] { refreshEventPeek(); });
    eventPeekWork_.start();
  }
}

void IslandModel::showEventPeek(const IslandEventPeek& peek) {
  eventPeek_ = peek;
  eventPeekClear_.setSingleShot(true);
  disconnect(&eventPeekClear_, nullptr, this, nullptr);
  connect(&eventPeekClear_, &QTimer::timeout, this, [this] { clearEventPeek(); });
  eventPeekClear_.start(kEventPeekSeconds * 1000);
  if (sizeChanged) sizeChanged();
  notify();
}

void IslandModel::clearEventPeek() {
  eventPeekClear_.stop();
  if (!eventPeek_) return;
  eventPeek_.reset();
  if (sizeChanged) sizeChanged();
  notify();
}

QVariantMap IslandModel::eventPeekVariant() const {
  if (!eventPeek_) return {};
  const IslandEventPeek& peek = *eventPeek_;
  const bool en = english_;
  const QColor blue(colors_.blue.r, colors_.blue.g, colors_.blue.b);
  const double nowMin = zarp::native_island::minuteOfDay(QDateTime::fromMSecsSinceEpoch(now()));
  const int left = eventPeekMinutesLeft(peek.startMin, nowMin);
  const QColor tint = eventTint(peek.color, light(), blue);
  return QVariantMap{
      {"title", QVariant(QString::fromStdString(peek.title))},
      {"starting", peek.starting},
      {"color", eventColor(peek.color, blue)},
      {"when", peek.starting ? pick(en, "Starting now", "现在开始")
                             : (en ? QStringLiteral("in %1 min").arg(left) : QStringLiteral("%1 分钟后").arg(left))},
      {"clock", zarp::native_island::clockText(peek.startMin)},
      // The start time in the event's tint once it has begun, else grey.
      {"clockColor", peek.starting ? tint : QColor(128, 128, 128)},
      {"height", QVariant(kEventPeekRowHeight)},
  };
}

}  // namespace zarp::native_island
