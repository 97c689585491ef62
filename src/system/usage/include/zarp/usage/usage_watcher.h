// The activity watcher: one thread, "usage-watcher", that every 2 seconds
// samples the application in front (or finds the user away for 3 minutes or
// more) and turns the samples into the store's window and away intervals.
// It records only while a scope is chosen, the feature is enabled, the user
// agreed and has not paused; otherwise it sleeps on the tracker's wake-up
// signal. A finished interval is written once; an ongoing one's end at most
// every 30 s. A gap of more than 10 s between ticks (sleep, a clock change)
// closes the open intervals, so the gap is not counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "zarp/activity/activity_probe.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/usage/page_query.h"
#include "zarp/usage/tracker_state.h"

namespace zarp::usage {

inline constexpr std::int64_t kAwayAfterMs = 180'000;
inline constexpr std::int64_t kLongestTickGapMs = 10'000;
inline constexpr std::int64_t kOngoingFlushMs = 30'000;

// What the watcher asks of the world: the wall clock and the desktop.
struct WatcherWorld {
  std::function<std::int64_t()> now_ms;
  activity::ActivityProbe probe;
};

struct Sample {
  enum class Kind { none, application, away };
  Kind kind = Kind::none;
  std::string app, bundle, title, site;  // an application sample
  std::int64_t since = 0;                // an away sample: away since then
};

// Whether the watcher records: a scope, enabled, agreed, not paused.
bool tracking_active(const TrackerState& state);

class UsageWatcher {
 public:
  UsageWatcher(Tracker& tracker, WatcherWorld world, PageReaderStart page_reader);

  // One tick after its wait: read the shared state, sample when active,
  // publish what is recorded now and write the sample's intervals.
  void tick();
  bool interval_open() const { return window_.has_value() || away_.has_value(); }
  // The last flush when the thread ends (not after a clear or a scope change).
  void finish();

  Sample take_sample(const UsagePreferences& preferences, std::int64_t now);

 private:
  struct OpenWindow {
    std::string app, bundle, title, site;
    std::int64_t id = 0, end = 0, flushed = 0;
  };
  struct OpenAway {
    std::int64_t id = 0, end = 0, flushed = 0;
  };

  Status flush();
  Status record(const Sample& sample, std::int64_t now);
  void forget_all();

  Tracker& tracker_;
  WatcherWorld world_;
  PageQuery pages_;
  std::optional<OpenWindow> window_;
  std::optional<OpenAway> away_;
  std::optional<std::int64_t> last_tick_;
  std::int64_t last_flush_ = 0;
  std::uint64_t seen_generation_ = 0;
  std::optional<db::sqlite::Connection> connection_;
  std::filesystem::path connection_folder_;
};

// The stop and stopped flags the exit handling shares with the thread.
struct WatcherSignals {
  std::atomic<bool> stop{false};
  std::atomic<bool> stopped{false};
};

// The thread's loop until the stop flag: waits (2 s while an interval is
// open, else until tracking becomes active), then a tick.
void run_usage_watcher(Tracker& tracker, UsageWatcher& watcher, WatcherSignals& signals,
                       std::chrono::milliseconds interval = std::chrono::seconds(2));

// Sets the tracker's usage folder to `data_folder`/"usage" and starts the
// thread "usage-watcher" over `world`. The data folder's failure text, or the
// system's when no thread can be started.
Status start_usage_watcher(Tracker& tracker, WatcherSignals& signals, const Result<std::filesystem::path>& data_folder,
                           WatcherWorld world, PageReaderStart page_reader,
                           std::chrono::milliseconds interval = std::chrono::seconds(2));
// Sets the stop flag and wakes the thread.
void signal_watcher_stop(Tracker& tracker, WatcherSignals& signals);

// The program's watcher: the process tracker, the X11 probe (no samples
// without an X display) and no page reader.
WatcherSignals& process_watcher_signals();
Status start_program_usage_watcher(const Result<std::filesystem::path>& data_folder);

}  // namespace zarp::usage
