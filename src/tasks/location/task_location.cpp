/*
 * A blocking caller is matched here with a reply that may come from another thread.
 * task_location_request puts a slot in the shared table, posts the start closure and sleeps on the
 * slot; task_location_reply takes the slot out of the table by identifier and delivers the
 * outcome, which wakes the caller. A guard clears the table and posts a cancel on every way out.
 * The table's mutex and a slot's mutex are not held together, which rules out a deadlock between
 * the two sides.
 */
#include "zarp/task_location/task_location.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "zarp/base/json_read.h"
#include "zarp/base/native_reply.h"

namespace zarp::task_location {
namespace {

constexpr std::size_t kMaxPending = 8;
// Counted in bytes: a name of 1025 two-byte letters is 2050 bytes and is refused.
constexpr std::size_t kMaxNameBytes = 2048;

// One outcome, delivered once.
struct Slot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Result<Json>> outcome;
  bool dropped = false;

  void deliver(Result<Json> value) {
    {
      std::lock_guard lock(mutex);
      // The first outcome wins; a later one is dropped without waking anybody.
      if (outcome) return;
      outcome = std::move(value);
    }
    ready.notify_all();
  }
};

// Slots are shared so that a reply which has just found one can still deliver into it after the
// caller has timed out and left.
struct Pending {
  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<Slot>> slots;
};

Pending& pending() {
  static Pending table;
  return table;
}

// Identifiers are not reused, so a late reply cannot reach a newer request.
std::atomic<uint64_t> next_location_request_id{1};

// Removes the request from the table and tells the place service, however
// the request ends.
class LocationRequestGuard {
 public:
  LocationRequestGuard(uint64_t id, const PlaceDispatch& dispatch) : id_(id), dispatch_(dispatch) {}
  ~LocationRequestGuard() {
    {
      std::lock_guard lock(pending().mutex);
      pending().slots.erase(id_);
    }
    if (dispatch_.post && dispatch_.cancel) {
      // The closure may run after the guard and the dispatch are gone, so it owns copies and does
      // not capture this.
      auto cancel = dispatch_.cancel;
      const uint64_t id = id_;
      dispatch_.post([cancel, id] { cancel(id); });
    }
  }
  LocationRequestGuard(const LocationRequestGuard&) = delete;
  LocationRequestGuard& operator=(const LocationRequestGuard&) = delete;

 private:
  uint64_t id_;
  const PlaceDispatch& dispatch_;
};

}  // namespace

Result<TaskLocation> read_task_location(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct TaskLocation"));
  TaskLocation location;
  location.name = ZARP_TRY(get_string(value, "name"));
  location.address = ZARP_TRY(get_string(value, "address"));
  location.latitude = ZARP_TRY(get_f64(value, "latitude"));
  location.longitude = ZARP_TRY(get_f64(value, "longitude"));
  return location;
}

Status validate_task_location(const TaskLocation& l) {
  const bool valid = std::isfinite(l.latitude) && std::fabs(l.latitude) <= 90 && std::isfinite(l.longitude) &&
                     std::fabs(l.longitude) <= 180 && l.name.size() <= kMaxNameBytes &&
                     l.name.find('\0') == std::string::npos;
  if (!valid) return fail(std::string(errors::kInvalidLocation));
  return ok();
}

Json write_task_location(const TaskLocation& l) {
  Json out = Json::object();
  out["name"] = l.name;
  out["address"] = l.address;
  out["latitude"] = l.latitude;
  out["longitude"] = l.longitude;
  return out;
}

extern "C" void task_location_reply(uint64_t id, const char* json) {
  if (json == nullptr) return;
  // The text is parsed before the table is locked, which keeps other requests from waiting on it.
  Result<Json> outcome = native_reply_outcome(json);
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(pending().mutex);
    auto found = pending().slots.find(id);
    if (found == pending().slots.end()) return;  // answered after its deadline
    slot = found->second;
    // Finding and erasing under one lock means a second reply for the same identifier finds
    // nothing.
    pending().slots.erase(found);
  }
  slot->deliver(std::move(outcome));
}

Result<Json> task_location_request(const PlaceDispatch& dispatch,
                                   const std::function<void(uint64_t id, ReplyFunction reply)>& start) {
  const uint64_t id = next_location_request_id.fetch_add(1);
  auto slot = std::make_shared<Slot>();
  {
    std::lock_guard lock(pending().mutex);
    // Check and insertion share one lock, so two callers cannot both take the eighth place. This
    // return comes before the guard exists, so no cancel is posted for a request that never
    // started.
    if (pending().slots.size() >= kMaxPending) return fail(std::string(errors::kTooMany));
    pending().slots.emplace(id, slot);
  }
  LocationRequestGuard guard(id, dispatch);
  if (!dispatch.post([start, id] { start(id, &task_location_reply); }))
    return fail(std::string(errors::kMainThreadGone));
  std::unique_lock lock(slot->mutex);
  // The condition is tested before sleeping, so a reply that arrived while post was still running
  // is not missed.
  if (!slot->ready.wait_for(lock, dispatch.deadline, [&] { return slot->outcome.has_value() || slot->dropped; }))
    return fail(std::string(errors::kTimedOut));
  if (!slot->outcome) return fail(std::string(errors::kChannelClosed));
  return std::move(*slot->outcome);
}

std::size_t pending_location_requests() {
  std::lock_guard lock(pending().mutex);
  return pending().slots.size();
}

}  // namespace zarp::task_location
