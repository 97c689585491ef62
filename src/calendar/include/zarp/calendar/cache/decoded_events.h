// Events already read from their cached JSON texts, kept by text. A cached
// read meets the same rows again and again (the views ask for the week they
// show after every change of view), and reading the JSON is most of its cost.
// The text itself is the key, so an entry always answers what reading that
// text answers; a changed row simply has another text.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

// The texts kept add up to at most this many bytes (some 5,000 events, a few
// months of a busy calendar; with the events read from them about three times
// as much memory); a text that would pass it empties the memo first.
inline constexpr size_t kDecodedEventsBytes = 2 * 1024 * 1024;

class DecodedEvents {
 public:
  // The event `read_remote_event_json` reads from the text, or nothing when
  // it does not read (such texts are not kept).
  std::optional<RemoteEvent> read(std::string_view json);
  size_t size();

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::mutex mutex_;
  std::unordered_map<std::string, RemoteEvent, TextHash, std::equal_to<>> events_;
  size_t bytes_ = 0;
};

// The process-wide memo of the cached reads.
DecodedEvents& decoded_events();

}  // namespace zarp::calendar
