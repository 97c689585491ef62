/*
 * Keeps process-wide memos for iCloud: fetched event windows, calendar colours per account, and
 * the indexes used by writes. Each memo is a heap object built on first use and guarded by its own
 * mutex or mutexes. Finds return copies, so callers hold no lock while using the result. When a
 * lock cannot be had, a find reports a miss and a store or clear does nothing, so a memo can cost
 * a refetch but not fail a request.
 */
#include "zarp/calendar/icloud/icloud_memos.h"

#include "zarp/base/json.h"
#include "zarp/calendar/audit/account_guard.h"

namespace zarp::calendar {
namespace {

struct WindowMemo {
  credentials::PoisonMutex mutex;
  std::map<std::string, IcloudWindowMemoEntry> entries;
};

struct ColorMemo {
  credentials::PoisonMutex mutex;
  std::map<std::string, std::map<std::string, std::string>> by_account;
};

// Never destroyed: blocking threads may use them until exit.
WindowMemo& window_memo() {
  static WindowMemo* memo = new WindowMemo();
  return *memo;
}

ColorMemo& color_memo() {
  static ColorMemo* memo = new ColorMemo();
  return *memo;
}

}  // namespace

// The parts are joined as a JSON array because its quoting keeps them apart: "a,b" with "c" gives
// another key than "a" with "b,c".
std::string icloud_window_memo_key(std::string_view apple_id, std::string_view calendar_id, std::string_view start,
                                   std::string_view end) {
  return dump_json(
      Json::array({normalize_account_key(apple_id), std::string(calendar_id), std::string(start), std::string(end)}));
}

std::optional<IcloudWindowMemoEntry> icloud_window_memo_find(const std::string& key) {
  auto guard = window_memo().mutex.lock();
  if (!guard) return std::nullopt;
  auto it = window_memo().entries.find(key);
  if (it == window_memo().entries.end()) return std::nullopt;
  return it->second;
}

void icloud_window_memo_store(const std::string& key, IcloudWindowMemoEntry entry) {
  WindowMemo& memo = window_memo();
  auto guard = memo.mutex.lock();
  if (!guard) return;
  // A new key arriving at the limit empties the whole map first, while replacing an existing key
  // leaves the others alone. The size therefore stays within the limit without tracking age.
  if (memo.entries.size() >= kIcloudWindowMemoLimit && !memo.entries.contains(key)) memo.entries.clear();
  memo.entries[key] = std::move(entry);
}

void icloud_window_memo_clear() {
  if (auto guard = window_memo().mutex.lock()) window_memo().entries.clear();
}

std::map<std::string, std::string> icloud_color_memo_find(std::string_view apple_id) {
  ColorMemo& memo = color_memo();
  auto guard = memo.mutex.lock();
  if (!guard) return {};
  auto it = memo.by_account.find(normalize_account_key(apple_id));
  return it == memo.by_account.end() ? std::map<std::string, std::string>{} : it->second;
}

void icloud_color_memo_store(std::string_view apple_id, std::map<std::string, std::string> colors) {
  ColorMemo& memo = color_memo();
  if (auto guard = memo.mutex.lock()) memo.by_account[normalize_account_key(apple_id)] = std::move(colors);
}

void icloud_color_memo_clear() {
  if (auto guard = color_memo().mutex.lock()) color_memo().by_account.clear();
}

IcloudWriteMemos& icloud_write_memos() {
  static IcloudWriteMemos* memos = new IcloudWriteMemos();
  return *memos;
}

void icloud_forget_write_indexes() {
  IcloudWriteMemos& memos = icloud_write_memos();
  // Each guard ends with its own if statement, so the two locks are not held together and their
  // order cannot cause a deadlock.
  if (auto guard = memos.index_mutex.lock()) memos.calendar_indexes.clear();
  if (auto guard = memos.failure_mutex.lock()) memos.index_failures.clear();
}

}  // namespace zarp::calendar
