// The iCloud provider's process-wide memos: events of fetched windows keyed
// by the calendar's collection tag, and calendar colours per account; and the
// two memos of the write layer that a new login must forget. Each has its own
// lock, held for one lookup, store or emptying, never across a request.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/model/event.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {

inline constexpr size_t kIcloudWindowMemoLimit = 64;

struct IcloudWindowMemoEntry {
  std::string tag;  // the calendar's getctag when fetched
  std::vector<RemoteEvent> events;
};

// Key: the JSON array [normalised Apple ID, calendar, start, end].
std::string icloud_window_memo_key(std::string_view apple_id, std::string_view calendar_id, std::string_view start,
                                   std::string_view end);
// Nothing on a miss or a poisoned lock.
std::optional<IcloudWindowMemoEntry> icloud_window_memo_find(const std::string& key);
// Empties the memo first when it is full and the key is new.
void icloud_window_memo_store(const std::string& key, IcloudWindowMemoEntry entry);
void icloud_window_memo_clear();

// Calendar address -> colour of one account (normalised Apple ID).
std::map<std::string, std::string> icloud_color_memo_find(std::string_view apple_id);
void icloud_color_memo_store(std::string_view apple_id, std::map<std::string, std::string> colors);
void icloud_color_memo_clear();  // every account's

// The write layer's memos: the UID index of each calendar (kept while the
// calendar's collection tag is unchanged) and the last failed index build
// of each calendar. Filled by the event-resource lookups; keyed by account
// and calendar address.
struct IcloudIndexEntry {
  std::string ctag;
  IcloudUidIndex index;
};
struct IcloudIndexFailure {
  std::chrono::steady_clock::time_point at;
  std::string text;
};
struct IcloudWriteMemos {
  credentials::PoisonMutex index_mutex;
  std::map<std::string, IcloudIndexEntry> calendar_indexes;
  credentials::PoisonMutex failure_mutex;
  std::map<std::string, IcloudIndexFailure> index_failures;
};
IcloudWriteMemos& icloud_write_memos();
// Empties both (a new login, a disconnect, a local reset); a poisoned lock
// leaves that memo as it is.
void icloud_forget_write_indexes();

}  // namespace zarp::calendar
