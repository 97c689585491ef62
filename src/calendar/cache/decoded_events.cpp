/*
 * Remembers decoded events by their JSON text, so that reading the same text again skips the
 * decoding. A second map leads from a rowid to the entry last seen for it and its version, which
 * lets find_version answer without the text. Its values point into events_, so whenever events_ is
 * emptied rows_ must be emptied with it.
 */
#include "zarp/calendar/cache/decoded_events.h"

#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar {

void DecodedEvents::note_row(int64_t row, const Events::value_type* entry, std::optional<int64_t> version) {
  if (row == kNoRow) return;
  // Rows of other databases may name entries too: bound them by the entries.
  if (rows_.size() > 2 * events_.size() + 1024) rows_.clear();
  // Replaces what the row named before, so an older version of it stops matching.
  rows_[row] = RowEntry{entry, version};
}

// Takes no lock itself; read calls it with mutex_ held. The row's last entry is tried first, and
// its text must still equal json.
const DecodedEvents::Events::value_type* DecodedEvents::find(std::string_view json, int64_t row,
                                                             std::optional<int64_t> version) {
  if (row != kNoRow) {
    if (auto last = rows_.find(row); last != rows_.end() && last->second.entry->first == json) {
      last->second.version = version;
      return last->second.entry;
    }
  }
  auto it = events_.find(json);
  if (it == events_.end()) return nullptr;
  note_row(row, &*it, version);
  return &*it;
}

const DecodedEvents::Events::value_type* DecodedEvents::find_version(int64_t row, int64_t version) {
  auto last = rows_.find(row);
  // A row noted without a version never matches here, since an empty optional differs from every
  // number.
  if (last == rows_.end() || last->second.version != version) return nullptr;
  return last->second.entry;
}

std::shared_ptr<const RemoteEvent> DecodedEvents::read(std::string_view json, int64_t row,
                                                       std::optional<int64_t> version) {
  {
    std::lock_guard lock(mutex_);
    if (const Events::value_type* entry = find(json, row, version)) return entry->second;
  }
  // Read outside the lock: concurrent reads of other windows do not wait.
  Result<RemoteEvent> event = read_remote_event_json(json);
  if (!event.ok()) return nullptr;
  auto shared = std::make_shared<const RemoteEvent>(std::move(event).value());
  if (json.size() <= kDecodedEventsBytes) {
    std::lock_guard lock(mutex_);
    // A text that would exceed the budget empties the whole memo first; one larger than the entire
    // budget is returned but not kept.
    if (bytes_ + json.size() > kDecodedEventsBytes) {
      events_.clear();
      rows_.clear();
      bytes_ = 0;
    }
    // Another thread may have added the same text during the decoding. Its entry then stays and
    // the bytes are not counted twice.
    auto [entry, added] = events_.try_emplace(std::string(json), shared);
    if (added) bytes_ += json.size();
    note_row(row, &*entry, version);
  }
  return shared;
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
