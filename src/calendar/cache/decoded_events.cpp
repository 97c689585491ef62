#include "zarp/calendar/cache/decoded_events.h"

#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar {

std::optional<RemoteEvent> DecodedEvents::read(std::string_view json) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = events_.find(json); it != events_.end()) return it->second;
  }
  // Read outside the lock: concurrent reads of other windows do not wait.
  Result<RemoteEvent> event = read_remote_event_json(json);
  if (!event.ok()) return std::nullopt;
  if (json.size() <= kDecodedEventsBytes) {
    std::lock_guard lock(mutex_);
    if (bytes_ + json.size() > kDecodedEventsBytes) {
      events_.clear();
      bytes_ = 0;
    }
    if (events_.try_emplace(std::string(json), *event).second) bytes_ += json.size();
  }
  return std::move(event).value();
}

size_t DecodedEvents::size() {
  std::lock_guard lock(mutex_);
  return events_.size();
}

DecodedEvents& decoded_events() {
  static DecodedEvents* memo = new DecodedEvents();  // never destroyed: used until exit
  return *memo;
}

}  // namespace zarp::calendar
