// The stored workspace rows the write policy reads (connection settings,
// blocks, proposals, assistant operations), written straight into a test's
// main database, as the workspace document save would leave them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cache_test_db.h"
#include "zarp/base/json.h"

namespace zarp::calendar::testing {

class WriteRows {
 public:
  explicit WriteRows(CacheTestDb& db) : db_(db) {}

  // The app_state row with these connection settings (text as given).
  void connections_text(const std::string& text);
  void connections(const Json& settings) { connections_text(dump_json(settings)); }
  // One enabled, writable provider entry whose calendar `calendar` is selected
  // and writable, connected as `account`.
  static Json provider_entry(const std::string& account, const std::string& calendar);

  // A block of a calendar with its extras (an object, or any text).
  void block(const std::string& id, const std::string& provider, const std::string& calendar, const Json& extras,
             const std::string& title = "Focus");
  void block_extras_text(const std::string& id, const std::string& provider, const std::string& calendar,
                         const std::string& extras_text);
  void proposal(const std::string& id, const std::string& status, const std::optional<std::string>& accounts,
                const std::optional<std::string>& versions);
  void operation(const std::string& id, const Json& payload);
  // An "applying" operation of `proposal` listing `audit_ids`.
  void applying(const std::string& id, const std::string& proposal, const std::vector<std::string>& audit_ids);

  // From now on every store of an audit record also notes its status, so a
  // test sees the order "uncertain", "applied" even where it cannot watch the
  // requests themselves.
  void record_audit_trail();
  // The statuses noted so far, in the order they were stored.
  std::vector<std::string> audit_trail();

  // The block object the front end holds for a stored block (see block()).
  static Json expected_block(const std::string& id, const std::string& provider, const std::string& calendar,
                             const Json& extras, const std::string& title = "Focus");

 private:
  CacheTestDb& db_;
};

}  // namespace zarp::calendar::testing
