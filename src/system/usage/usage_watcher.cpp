#include "zarp/usage/usage_watcher.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>

#include "zarp/base/wall_clock.h"
#include "zarp/runtime/contained.h"
#include "zarp/usage/activity_store.h"
#include "zarp/usage/browser_family.h"

namespace zarp::usage {

namespace {

using db::sqlite::Value;

constexpr const char* kInsertWindow =
    "INSERT INTO window_events (start_ms, end_ms, app, bundle, title, site) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kUpdateWindowEnd = "UPDATE window_events SET end_ms = ?1 WHERE id = ?2";
constexpr const char* kUpdateAwayEnd = "UPDATE afk_events SET end_ms = ?1 WHERE id = ?2";
constexpr const char* kCutWindows = "UPDATE window_events SET end_ms = MAX(start_ms, ?1) WHERE end_ms > ?1";
constexpr const char* kLatestAwayEnd = "SELECT COALESCE(MAX(end_ms), ?1) FROM afk_events";
constexpr const char* kInsertAway = "INSERT INTO afk_events (start_ms, end_ms) VALUES (?1, ?2)";

bool same_place(const Sample& sample, const std::string& app, const std::string& bundle, const std::string& title,
                const std::string& site) {
  return sample.app == app && sample.bundle == bundle && sample.title == title && sample.site == site;
}

}  // namespace

bool tracking_active(const TrackerState& state) {
  return state.store_folder.has_value() && state.enabled && state.preferences.allowed && !state.preferences.paused;
}

UsageWatcher::UsageWatcher(Tracker& tracker, WatcherWorld world, PageReaderStart page_reader)
    : tracker_(tracker), world_(std::move(world)), pages_(std::move(page_reader)) {}

Sample UsageWatcher::take_sample(const UsagePreferences& preferences, std::int64_t now) {
  Sample sample;
  const std::optional<std::int64_t> idle = world_.probe.idle_ms ? world_.probe.idle_ms() : std::nullopt;
  if (idle && *idle >= kAwayAfterMs) {
    sample.kind = Sample::Kind::away;
    sample.since = now - *idle;
    return sample;
  }
  const std::optional<activity::FrontApplication> front = world_.probe.front ? world_.probe.front() : std::nullopt;
  if (!front || (front->name.empty() && front->bundle.empty())) return sample;
  sample.kind = Sample::Kind::application;
  sample.app = front->name.empty() ? front->bundle : front->name;
  sample.bundle = front->bundle;

  const BrowserFamily family = browser_family(front->bundle);
  const bool browser = family != BrowserFamily::none;
  const std::string title = preferences.titles || (preferences.sites && browser) ? front->title : std::string();

  // Chromium browsers are asked with titles alone too: their answer tells a
  // private window, whose title must not be kept.
  PageAnswer page;
  const bool ask = (family == BrowserFamily::safari && preferences.sites) ||
                   (family == BrowserFamily::chromium && (preferences.sites || preferences.titles));
  if (ask) page = pages_.front_page(page_query_kind(family), front->bundle, title, now);

  if (preferences.titles) {
    switch (family) {
      case BrowserFamily::none: sample.title = title; break;
      case BrowserFamily::safari:
        if (page.kind != PageAnswer::Kind::private_window) sample.title = title;
        break;
      case BrowserFamily::chromium:
        if (page.kind == PageAnswer::Kind::site) sample.title = title;
        break;
      case BrowserFamily::other: break;
    }
  }
  if (preferences.sites && page.kind == PageAnswer::Kind::site) sample.site = page.site;
  return sample;
}

Status UsageWatcher::flush() {
  if (window_ && window_->end != window_->flushed) {
    const std::uint64_t changed = ZARP_TRY(connection_->execute(kUpdateWindowEnd, {window_->end, window_->id}));
    if (changed > 0) window_->flushed = window_->end;
    else window_.reset();  // cleared meanwhile
  }
  if (away_ && away_->end != away_->flushed) {
    const std::uint64_t changed = ZARP_TRY(connection_->execute(kUpdateAwayEnd, {away_->end, away_->id}));
    if (changed > 0) away_->flushed = away_->end;
    else away_.reset();
  }
  last_flush_ = last_tick_.value_or(0);
  return ok();
}

Status UsageWatcher::record(const Sample& sample, std::int64_t now) {
  db::sqlite::Connection& db = *connection_;
  switch (sample.kind) {
    case Sample::Kind::application: {
      if (away_) {
        away_->end = std::max(away_->end, now);
        ZARP_TRY_STATUS(flush());
        away_.reset();
      }
      if (window_ && same_place(sample, window_->app, window_->bundle, window_->title, window_->site)) {
        window_->end = now;
        if (now - last_flush_ >= kOngoingFlushMs) ZARP_TRY_STATUS(flush());
        return ok();
      }
      const std::int64_t start = window_ ? std::min(now, window_->end) : now;
      ZARP_TRY_STATUS(flush());
      ZARP_TRY(db.execute(kInsertWindow, {start, now, sample.app, sample.bundle, sample.title, sample.site}));
      window_ = OpenWindow{
          sample.app, sample.bundle, sample.title, sample.site, sqlite3_last_insert_rowid(db.raw()), now, now};
      return ok();
    }
    case Sample::Kind::away: {
      if (away_) {
        away_->end = now;
        if (now - last_flush_ >= kOngoingFlushMs) ZARP_TRY_STATUS(flush());
        return ok();
      }
      ZARP_TRY_STATUS(flush());
      window_.reset();
      // The window rows end where the input stopped, not at the last tick.
      ZARP_TRY(db.execute(kCutWindows, {sample.since}));
      auto rows = ZARP_TRY(db.query_all(kLatestAwayEnd, {std::numeric_limits<std::int64_t>::min()}));
      const std::int64_t latest = rows.empty() ? std::numeric_limits<std::int64_t>::min()
                                               : ZARP_TRY(db::sqlite::row_get_integer(rows.front(), 0));
      const std::int64_t start = std::min(now, std::max(sample.since, latest));
      ZARP_TRY(db.execute(kInsertAway, {start, now}));
      away_ = OpenAway{sqlite3_last_insert_rowid(db.raw()), now, now};
      return ok();
    }
    case Sample::Kind::none: {
      ZARP_TRY_STATUS(flush());
      window_.reset();
      away_.reset();
      return ok();
    }
  }
  return ok();
}

void UsageWatcher::forget_all() {
  window_.reset();
  away_.reset();
  last_tick_.reset();
  last_flush_ = 0;
}

void UsageWatcher::tick() {
  std::optional<std::filesystem::path> folder;
  TrackerState copy;
  {
    std::lock_guard lock(tracker_.state_lock);
    copy = tracker_.state;
  }
  folder = copy.store_folder;
  if (copy.generation != seen_generation_) {
    if (connection_) {
      std::lock_guard write(tracker_.store_write_lock);
      (void)flush();
    }
    forget_all();
    seen_generation_ = copy.generation;
  }
  const bool active = tracking_active(copy);
  const Sample sample = active ? take_sample(copy.preferences, world_.now_ms()) : Sample{};
  {
    std::lock_guard lock(tracker_.state_lock);
    tracker_.state.recording = sample.kind != Sample::Kind::none;
    if (sample.kind == Sample::Kind::application) tracker_.state.current = sample.app;
    else tracker_.state.current.reset();
  }
  if ((sample.kind == Sample::Kind::none && !interval_open()) || !folder) return;

  if (!connection_ || connection_folder_ != *folder) {
    connection_.reset();
    Result<db::sqlite::Connection> opened = open_activity_store(*folder);
    if (!opened) {
      forget_all();
      return;
    }
    connection_.emplace(std::move(opened).value());
    connection_folder_ = *folder;
  }

  std::lock_guard write(tracker_.store_write_lock);
  {
    std::lock_guard lock(tracker_.state_lock);
    if (tracker_.state.generation != copy.generation) return;  // cleared or moved: the next tick starts afresh
  }
  const std::int64_t now = world_.now_ms();
  Status written = ok();
  if (last_tick_ && (now < *last_tick_ || now - *last_tick_ > kLongestTickGapMs)) {
    written = flush();
    window_.reset();
    away_.reset();
  }
  last_tick_ = now;
  if (written.ok()) written = record(sample, now);
  if (!written.ok()) {
    // The rows written so far stay; the next tick reopens and starts anew.
    connection_.reset();
    forget_all();
  }
}

void UsageWatcher::finish() {
  if (connection_) {
    std::lock_guard write(tracker_.store_write_lock);
    bool same_generation = false;
    {
      std::lock_guard lock(tracker_.state_lock);
      same_generation = tracker_.state.generation == seen_generation_;
    }
    if (same_generation) (void)flush();
  }
  pages_.stop_reader();
  connection_.reset();
}

void run_usage_watcher(Tracker& tracker, UsageWatcher& watcher, WatcherSignals& signals,
                       std::chrono::milliseconds interval) {
  const auto stopping = [&] { return signals.stop.load(); };
  while (true) {
    {
      std::unique_lock lock(tracker.state_lock);
      if (watcher.interval_open()) tracker.wake.wait_for(lock, interval, stopping);
      else tracker.wake.wait(lock, [&] { return stopping() || tracking_active(tracker.state); });
      if (!stopping() && !watcher.interval_open()) tracker.wake.wait_for(lock, interval, stopping);
    }
    if (stopping()) break;
    watcher.tick();
  }
  watcher.finish();
  signals.stopped = true;
}

Status start_usage_watcher(Tracker& tracker, WatcherSignals& signals, const Result<std::filesystem::path>& data_folder,
                           WatcherWorld world, PageReaderStart page_reader, std::chrono::milliseconds interval) {
  if (!data_folder) return fail(data_folder.error());
  {
    std::lock_guard lock(tracker.state_lock);
    tracker.state.usage_folder = *data_folder / "usage";
  }
  auto watcher = std::make_shared<UsageWatcher>(tracker, std::move(world), std::move(page_reader));
  try {
    runtime::start_thread("usage-watcher", [&tracker, &signals, watcher, interval] {
      run_usage_watcher(tracker, *watcher, signals, interval);
    }).detach();
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
  return ok();
}

void signal_watcher_stop(Tracker& tracker, WatcherSignals& signals) {
  signals.stop = true;
  std::lock_guard lock(tracker.state_lock);
  tracker.wake.notify_all();
}

WatcherSignals& process_watcher_signals() {
  static WatcherSignals signals;
  return signals;
}

Status start_program_usage_watcher(const Result<std::filesystem::path>& data_folder) {
  WatcherWorld world;
  world.now_ms = [] { return unix_time_ms(); };
  // Without an X display (a Wayland session) the probe gives no samples.
  if (Result<activity::ActivityProbe> probe = activity::x11_activity_probe(); probe.ok())
    world.probe = std::move(probe).value();
  return start_usage_watcher(process_tracker(), process_watcher_signals(), data_folder, std::move(world),
                             no_page_reader);
}

}  // namespace zarp::usage
