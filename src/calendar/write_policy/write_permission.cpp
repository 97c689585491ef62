/*
 * Decides from the stored connection settings whether a calendar may be written to under a given
 * account. check_calendar_writable loads the settings, compares the connected account with the
 * requested one, and then asks calendar_entry_writable about the calendar itself. How strict that
 * last step is depends on whether a linked block already belongs to the writing account. Accounts
 * pass through normalize_account_label first, so blank text and placeholder labels count as no
 * account.
 */
#include "zarp/calendar/write_policy/write_permission.h"

#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

constexpr std::string_view kPlaceholderLabels[] = {"Google 日历", "Apple 日历", "Outlook 日历", "Outlook Calendar",
                                                   "本机日历"};

bool is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

bool has_text(const Json* array, std::string_view text) {
  if (!array || !array->is_array()) return false;
  for (const Json& element : *array)
    if (element.is_string() && element.get_ref<const std::string&>() == text) return true;
  return false;
}

}  // namespace

// The comparison is exact, so the caller must strip surrounding white space first.
bool is_placeholder_account_label(std::string_view trimmed) {
  for (std::string_view label : kPlaceholderLabels)
    if (trimmed == label) return true;
  return false;
}

std::optional<std::string> normalize_account_label(const std::optional<std::string>& account) {
  if (!account) return std::nullopt;
  std::string_view trimmed = trim_unicode_white_space(*account);
  if (trimmed.empty() || is_placeholder_account_label(trimmed)) return std::nullopt;
  return normalize_account_key(trimmed);
}

// Returns the stored text as it is, neither trimmed nor normalized; callers must handle blanks and
// placeholders.
std::optional<std::string> connection_account_text(const Json& settings, std::string_view provider) {
  const Json* entry = find_member(settings, provider);
  if (!entry) return std::nullopt;
  const std::string* account = find_text_member(*entry, "account");
  if (!account) return std::nullopt;
  return *account;
}

// Compares exactly, so both sides must already be normalized keys. Without an account nothing
// matches, and the caller then applies the strict rule.
bool links_have_account(const std::vector<BlockLink>& links, const std::optional<std::string>& account) {
  if (!account) return false;
  for (const BlockLink& link : links)
    if (link.remote_account && *link.remote_account == *account) return true;
  return false;
}

// Needs the connection to be enabled and writable, and the calendar to be listed with "writable"
// true. With strict set, the id must also appear in "selectedIds". A missing or mistyped flag
// counts as false.
bool calendar_entry_writable(const Json& settings, std::string_view provider, std::string_view calendar_id,
                             bool strict) {
  if (provider == "dida" || provider == "caldav") return false;
  const Json* entry = find_member(settings, provider);
  if (!entry || !is_true(find_member(*entry, "enabled")) || !is_true(find_member(*entry, "canWrite"))) return false;
  if (strict && !has_text(find_member(*entry, "selectedIds"), calendar_id)) return false;
  const Json* calendars = find_member(*entry, "calendars");
  if (!calendars || !calendars->is_array()) return false;
  for (const Json& calendar : *calendars) {
    const std::string* id = find_text_member(calendar, "id");
    if (id && *id == calendar_id && is_true(find_member(calendar, "writable"))) return true;
  }
  return false;
}

// Returns the parsed settings so that the caller can go on checking the same data without a second
// read.
Result<Json> check_calendar_writable(db::Connection& conn, std::string_view provider, std::string_view calendar_id,
                                     const std::optional<std::string>& account, const std::vector<BlockLink>& links) {
  db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, "SELECT connections FROM app_state WHERE id = 1"));
  std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows));
  if (!row) return fail(errors::kNoConnectionSettings);
  Result<Json> settings = parse_json(ZARP_TRY(db::row_get_text(*row, 0)), DuplicateKeys::keep_last);
  if (!settings.ok()) return fail(errors::kConnectionSettingsDamaged);

  const std::optional<std::string> connected = normalize_account_label(connection_account_text(*settings, provider));
  // Compared only when both accounts are known; a placeholder label in the settings therefore
  // raises no conflict.
  if (connected && account && !account_changed_error(account, *connected).ok()) return fail(errors::kAccountChanged);
  std::optional<std::string> write_account = normalize_account_label(account);
  if (!write_account) write_account = connected;
  // A calendar that is no longer selected stays writable if a linked block already carries the
  // writing account; otherwise it must be selected.
  const bool strict = !links_have_account(links, write_account);
  if (!calendar_entry_writable(*settings, provider, calendar_id, strict)) return fail(errors::kCalendarNotWritable);
  return std::move(settings).value();
}

}  // namespace zarp::calendar
