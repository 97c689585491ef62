// The user's login keychain, where earlier versions kept their secrets as
// generic password items named by (service, account). Only the legacy import
// reads it, and it only ever reads and removes items.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::keychain {

namespace errors {
inline constexpr const char* kNotUtf8 = "Data is not UTF-8 encoded";
inline constexpr const char* kNoEntry = "No matching entry found in secure storage";
}  // namespace errors

enum class RemoveOutcome { removed, no_item, failed };

struct RemoveResult {
  RemoveOutcome outcome = RemoveOutcome::failed;
  std::string text;  // set when failed
};

// A keychain as the import sees it.
struct Keychain {
  // The item's password as UTF-8 text, nullopt when there is no such item, or
  // a failure (unreachable keychain, unreadable item, bytes that are not UTF-8).
  std::function<Result<std::optional<std::string>>(std::string_view service, std::string_view account)> read_password;
  std::function<RemoveResult(std::string_view service, std::string_view account)> remove_item;
};

// Linux desktops have no login keychain that earlier versions could have
// written to, so this one holds no items: every read finds nothing.
Keychain system_keychain();

}  // namespace zarp::keychain
