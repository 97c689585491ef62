// Events already read from their cached JSON texts, kept by text. A cached
// read meets the same rows again and again (the views ask for the week they
// show after every change of view), and reading the JSON is most of its cost.
// The text itself is the key, so an entry always answers what reading that
// text answers; a changed row simply has another text. A caller may name the
// row the text came from: the entry that row found last is then tried first,
// by comparing its text with the one given, which costs less than hashing a
// text of several hundred bytes; a row of another database or a changed row
// compares unequal and is looked up by its text. A caller may also name the
// row's JSON version (remote_events.json_version: a random number drawn at
// every write of the row's JSON, held in the window index): a row noted with
// the version of the text it was read from is then answered by its rowid and
// version alone, without its text. A version names one text of its row (a
// changed text gets a new one), and a row of another database has the same
// version only by a coincidence of 1 in 2^64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The event `read_remote_event_json` reads from the text, or null when it
  // does not read (such texts are not kept). Shared and never changed: the
  // memo may drop its entry while a read still holds the event.
  // `row` is the text's row (its rowid), or kNoRow.
  static constexpr int64_t kNoRow = -1;
  // `version` is the row's JSON version read together with `json`, or none.
  std::shared_ptr<const RemoteEvent> read(std::string_view json, int64_t row = kNoRow,
                                          std::optional<int64_t> version = std::nullopt);
  size_t size();

  // Lookups of many kept texts under one hold of the lock (a lock for every
  // row of a month costs as much as the lookups). Nothing is read while it
  // lives: a text it does not find is read afterwards by read().
  class Lookup {
   public:
    explicit Lookup(DecodedEvents& memo) : memo_(memo), lock_(memo.mutex_) {}
    // The kept event of `json`, or null when the text is not kept.
    std::shared_ptr<const RemoteEvent> find(std::string_view json, int64_t row = kNoRow) {
      const Events::value_type* entry = memo_.find(json, row, std::nullopt);
      return entry ? entry->second : nullptr;
    }
    // The kept event of the text `row` held when it was noted with `version`,
    // or null when the row was not noted with that version.
    std::shared_ptr<const RemoteEvent> find_version(int64_t row, int64_t version) {
      const Events::value_type* entry = memo_.find_version(row, version);
      return entry ? entry->second : nullptr;
    }

   private:
    DecodedEvents& memo_;
    std::lock_guard<std::mutex> lock_;
  };

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Events = std::unordered_map<std::string, std::shared_ptr<const RemoteEvent>, TextHash, std::equal_to<>>;
  // Under the lock: the entry of `json`, or null; notes it for `row` and
  // `version`.
  const Events::value_type* find(std::string_view json, int64_t row, std::optional<int64_t> version);
  const Events::value_type* find_version(int64_t row, int64_t version);
  void note_row(int64_t row, const Events::value_type* entry, std::optional<int64_t> version);

  struct RowEntry {
    const Events::value_type* entry;
    std::optional<int64_t> version;  // the version read with the entry's text, if any
  };

  std::mutex mutex_;
  Events events_;
  // The entry each named row found last (entries stay where they are until
  // the memo empties itself, which empties this too).
  std::unordered_map<int64_t, RowEntry> rows_;
  size_t bytes_ = 0;
};

// The process-wide memo of the cached reads.
DecodedEvents& decoded_events();

}  // namespace zarp::calendar
