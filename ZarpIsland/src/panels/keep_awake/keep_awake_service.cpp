/*
 * Keeps one manual session and turns it, together with the preferences and inputs from the hooks,
 * into the power holds wanted from the lock worker. Each refresh decides afresh, ends a finished
 * session, and then takes the holds, drops them or starts the release timer. The worker answers
 * later through its callback, so what is held can lag behind what was asked. Start loads the
 * stored session before the first decision, and the timer repeats the refresh from then on.
 */
#include "panels/keep_awake/keep_awake_service.h"

#include "panels/keep_awake/keep_awake_button.h"
#include "shared/language.h"

namespace zarp::native_island {

std::optional<CoffeeSession> loadCoffeeSession(const std::optional<std::string>& stored, double now, bool* dropKey) {
  if (dropKey) *dropKey = false;
  if (!stored) return std::nullopt;
  auto session = decodeCoffeeSession(*stored);
  if (!session) return std::nullopt;
  // A session ending exactly now counts as ended. Only the timed kind is compared with the clock.
  if (session->until.kind == CoffeeUntil::Kind::time && session->until.date <= now) {
    if (dropKey) *dropKey = true;
    return std::nullopt;
  }
  return session;
}

KeepAwakeService::KeepAwakeService(PowerBackend& power, KeepAwakeHooks hooks, QObject* parent)
    : QObject(parent),
      locks_(power, this,
             [this] {
               // Copied before the signal, so a listener that reads the problem sees the new one.
               problem_ = locks_.problem();
               emit changed();
             }),
      hooks_(std::move(hooks)) {
  if (!hooks_.english) hooks_.english = islandEnglish;
  cycle_.setInterval(15000);
  connect(&cycle_, &QTimer::timeout, this, &KeepAwakeService::refresh);
  release_.setSingleShot(true);
  connect(&release_, &QTimer::timeout, this, [this] {
    // Let go only if the decision at the end of the delay still says so.
    const AwakeDecision again = decideAwake(coffee_, hooks_.prefs(), hooks_.inputs(hooks_.now()));
    if (again.awake) return;
    apply({});
    emit changed();
  });
}

void KeepAwakeService::start() {
  // A session set before the start wins over the stored one, which is then not read.
  if (!coffee_) {
    bool drop = false;
    coffee_ = loadCoffeeSession(hooks_.readStored(), hooks_.now(), &drop);
    if (drop && !hooks_.preview) hooks_.writeStored(std::nullopt);
  }
  refresh();
  cycle_.start();
}

void KeepAwakeService::apply(const PowerHolds& holds) {
  PowerHolds want = holds;
  if (hooks_.preview) want.lid = false;
  locks_.want(want, hooks_.english());
}

// When nothing asks to stay awake, a low battery lets go at once, while other reasons start the
// release timer. That timer is not restarted while it runs: this runs every 15 seconds, so
// restarting would keep a 120-second delay from ever ending. A manual session's end uses a delay
// of 0, which still goes through the event loop and its second decision.
void KeepAwakeService::refresh() {
  const double now = hooks_.now();
  const AwakeDecision decision = decideAwake(coffee_, hooks_.prefs(), hooks_.inputs(now));
  bool announce = false;
  if (decision.manualEnded && coffee_) {
    coffee_.reset();
    save();
    announce = true;
  }
  const bool reasonChanged = !(decision.reason == reason_);
  reason_ = decision.reason;
  if (decision.awake) {
    // A reason that returns during the delay cancels the release, so the holds stay without a gap.
    release_.stop();
    apply({true, decision.display, decision.lid});
  } else if (decision.reason.kind == AwakeReason::Kind::lowBattery) {
    release_.stop();
    apply({});
  } else if (keepingAwake() || (locks_.wanted().sleep && locks_.pending())) {
    // Held, or asked for and not answered yet: let go after the delay.
    if (!release_.isActive()) release_.start(decision.manualEnded ? 0 : graceMs_);
  } else {
    // Nothing asked and the sleep lock not held (it was refused): nothing
    // to wait out; what is left goes now, and so does the refusal's line.
    release_.stop();
    apply({});
  }
  if (announce && hooks_.announceEnd) hooks_.announceEnd(keepAwakeEndText(decision.reason, hooks_.english()));
  if (reasonChanged || announce) emit changed();
}

void KeepAwakeService::save() {
  if (hooks_.preview) return;
  hooks_.writeStored(coffee_ ? std::optional<std::string>(encodeCoffeeSession(*coffee_)) : std::nullopt);
}

void KeepAwakeService::setCoffee(std::optional<CoffeeUntil> until, std::optional<QString> event) {
  if (until) coffee_ = CoffeeSession{*until, hooks_.now(), std::move(event)};
  else coffee_.reset();
  save();
  // Stopping by hand asks for the release without the grace delay. The refresh that follows can
  // ask for the holds again if another reason still applies.
  if (!until) {
    release_.stop();
    apply({});
  }
  refresh();
  emit changed();
}

void KeepAwakeService::keepAwakeUntilDate(std::optional<double> date) {
  if (!date) return setCoffee(std::nullopt);
  // The platform's distant future (year 4001) means "until turned off".
  if (*date >= kDistantFuture) return setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0});
  setCoffee(CoffeeUntil{CoffeeUntil::Kind::time, *date});
}

// An end of 870.5 is 52230 seconds after local midnight, that is 14:30:30.
void KeepAwakeService::keepAwakeUntilEvent(double endMin, const QString& title) {
  setCoffee(CoffeeUntil{CoffeeUntil::Kind::time, startOfLocalDay(hooks_.now()) + endMin * 60.0}, title);
}

KeepAwakeStatus KeepAwakeService::status() const {
  const PowerHolds held = locks_.held();
  return keepAwakeStatus(coffee_, reason_, held, hooks_.now(), hooks_.english());
}

}  // namespace zarp::native_island
