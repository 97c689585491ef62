// What the activity watcher and the usage commands share: `TrackerState`
// under the tracker-state lock (short holds only), and the store write lock,
// which guards changes to the store's rows. When both are needed the store
// write lock is taken first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace zarp::usage {

struct UsagePreferences {
  bool allowed = false, paused = false, titles = false, sites = false;
  bool operator==(const UsagePreferences&) const = default;
};

struct TrackerState {
  std::optional<std::filesystem::path> usage_folder;  // "usage" in the data folder, set at start
  std::optional<std::filesystem::path> store_folder;  // the scope folder in use
  std::optional<std::string> current;                 // the application recorded now
  std::uint64_t generation = 0;                       // raised when the folder changes or the store is cleared
  UsagePreferences preferences;
  bool enabled = false;
  bool recording = false;
};

struct Tracker {
  std::mutex state_lock;
  TrackerState state;
  std::condition_variable wake;  // the watcher's wake-up signal, used with `state_lock`
  std::mutex store_write_lock;
};

Tracker& process_tracker();

}  // namespace zarp::usage
