// What the last successful replace of each cache window stored: a digest of
// its events text and the revision it replaced under. Advisory only: a lost
// or stale entry costs at most one rewrite of the window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {

inline constexpr size_t kMaxWindowFingerprints = 512;

struct WindowFingerprint {
  std::array<uint8_t, 32> digest{};
  int64_t revision = 0;
  bool operator==(const WindowFingerprint&) const = default;
};

class WindowFingerprints {
 public:
  // Nothing when the window has no entry or the lock is poisoned.
  std::optional<WindowFingerprint> find(const std::string& window_key);
  // Empties the map first when it is full and the key is new; does nothing
  // when the lock is poisoned.
  void store(const std::string& window_key, const WindowFingerprint& fingerprint);
  size_t size();

 private:
  credentials::PoisonMutex mutex_;
  std::map<std::string, WindowFingerprint> entries_;
};

// The process-wide map, created on first use.
WindowFingerprints& window_fingerprints();

// The window key text: [provider, account key, calendar, start, end].
std::string window_key_text(std::string_view provider, std::string_view account_key, std::string_view calendar_id,
                            std::string_view window_start, std::string_view window_end);

}  // namespace zarp::calendar
