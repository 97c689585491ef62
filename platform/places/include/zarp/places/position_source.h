// The computer's current position. On Linux GeoClue on the system bus (the
// desktop's location service, which asks the user and keeps the answer);
// tests use FakePositionSource.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::places {

namespace errors {
inline constexpr std::string_view kDenied =
    "Location permission denied. Enable location access in System Settings or search for an address.";
inline constexpr std::string_view kNoRecentLocation =
    "Could not obtain a recent current location. Search for an address instead.";
}  // namespace errors

struct Position {
  double latitude = 0;
  double longitude = 0;
  double accuracy_m = -1;  // negative: unknown
  int64_t timestamp = 0;   // Unix seconds of the fix
};

class PositionSource {
 public:
  virtual ~PositionSource() = default;
  // Blocks up to `wait` for one fix; failures carry the texts above (a
  // refusal of the location service: kDenied; no service, no fix in time,
  // a stale or inaccurate one: kNoRecentLocation).
  virtual Result<Position> current_position(std::chrono::milliseconds wait) = 0;
  // Whether the location service is reachable and this program may ask it.
  virtual bool authorized() = 0;
};

// GeoClue 2 over the system bus, as `desktop_id` (the program's desktop file
// name, which GeoClue's agent shows the user).
std::unique_ptr<PositionSource> make_geoclue_position_source(std::string desktop_id);

// Answers with `next` (a position or a failure text).
class FakePositionSource final : public PositionSource {
 public:
  Result<Position> next = Failure{std::string(errors::kNoRecentLocation)};
  bool allowed = true;
  int calls = 0;
  Result<Position> current_position(std::chrono::milliseconds) override {
    ++calls;
    return next;
  }
  bool authorized() override { return allowed; }
};

}  // namespace zarp::places
