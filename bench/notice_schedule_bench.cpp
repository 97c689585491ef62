// The front end sends its whole list of 64 reminders on every change: the
// first list of a run against an unchanged one sent again, which should cost
// only the comparison.
#include <benchmark/benchmark.h>

#include "zarp/notify/notice_scheduler.h"

namespace {

using zarp::notify::NoticeScheduler;
using zarp::notify::ScheduledNotice;

// A fixed clock. The notices are due from 60,000 to 3,840,000 after it, so none has come due when
// a list is applied.
constexpr std::int64_t kNow = 1'800'000'000'000;

std::vector<ScheduledNotice> sixty_four() {
  std::vector<ScheduledNotice> list;
  for (int i = 0; i < 64; ++i) {
    zarp::tray::TrayEvent event;
    event.id = "event-" + std::to_string(i);
    event.title = "Meeting number " + std::to_string(i);
    event.date = "2027-01-15";
    event.start_min = static_cast<std::uint32_t>(540 + i);
    event.end_min = event.start_min + 30;
    event.link = "https://meet.google.com/abc-defg-" + std::to_string(100 + i);
    list.push_back(
        {event.id + "@" + std::to_string(i), event.title, "Starts in 10 min · 14:00", kNow + 60'000 * (i + 1), event});
  }
  return list;
}

// The clock stands still, delivery reports success at once and arming only counts, so the
// scheduler's own work is what remains. The counter is captured by reference and must outlive the
// scheduler.
zarp::notify::SchedulerHooks hooks(std::size_t& arms) {
  return {[] { return kNow; }, [](zarp::notifications::Notice, std::function<void(zarp::Status)> done) { done({}); },
          [&arms](std::optional<std::int64_t>) { ++arms; }};
}

void FirstList(benchmark::State& state) {
  const auto list = sixty_four();
  std::size_t arms = 0;
  for (auto _ : state) {
    // A new scheduler in each round makes every list a first one; building and destroying it is
    // timed too.
    NoticeScheduler scheduler(hooks(arms));
    scheduler.apply(list);
    benchmark::DoNotOptimize(scheduler);
  }
}
BENCHMARK(FirstList);

void UnchangedList(benchmark::State& state) {
  const auto list = sixty_four();
  std::size_t arms = 0;
  NoticeScheduler scheduler(hooks(arms));
  // The first list is applied before the loop, so each timed call meets an identical one.
  scheduler.apply(list);
  for (auto _ : state) scheduler.apply(list);
}
BENCHMARK(UnchangedList);

}  // namespace
