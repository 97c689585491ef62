// Resetting the local iCloud data (the apple_reset_local command): without
// disconnecting the account, drop everything derived from it (the fetch
// memo, the event indexes of the write layer, the calendar colours, the
// series-rule memo entries and the account's rows in the event cache), so
// that the next fetch reads every iCloud calendar from the server again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar {

// The command's blocking body. Fails with the login's text when no iCloud
// account is connected and with the account guard's text when
// `expected_account` names another account; nothing is cleared then. A
// database failure comes after the in-memory clears, which stay done.
Status reset_icloud_local_blocking(const std::optional<std::string>& expected_account);

// In one transaction: raises the revision of every calendar of the provider
// and account that has cached rows or a revision (so that a fetch or read
// that took its snapshot before fails instead of writing old rows back), then
// deletes the account's rows. Any failure leaves both tables as they were.
Status reset_icloud_cache_rows(std::string_view provider, std::string_view account);

}  // namespace zarp::calendar
