/*
 * Turns Dida365 task and project JSON into the program's own items and lists, and checks the
 * service's answers against what was asked or written. Times are parsed into an instant plus the
 * written offset, from which due texts and reminders are built. Mapping one task is the core: the
 * list variant adds a check of the list, and the response reader adds status, size and task
 * identity. The receipt functions then work on items that are already mapped. Nothing is kept
 * between calls.
 */
#include "zarp/calendar/tasks/dida_mapping.h"

#include <algorithm>
#include <limits>

#include "task_json_values.h"
#include "zarp/base/crypto.h"
#include "zarp/base/utf8.h"

namespace zarp::calendar::tasks {
namespace {

// A local date-time with an offset, kept as written.
struct OffsetTime {
  // The instant is in UTC; the offset is kept only so that the same local clock time can be
  // written again.
  tz::Instant instant;
  int offset_minutes = 0;
};

// Takes exactly n digits, with no sign or space. The range test comes first, so a short text gives
// nothing instead of a read past its end.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<OffsetTime> parse_offset_time(std::string_view text) {
  // The length test must come first: it covers the 19 characters up to the seconds and at least
  // one more, so the fixed indexes here and text[19] below are in range.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::size_t at = 19;
  uint32_t nanos = 0;
  if (text[at] == '.') {
    ++at;
    std::size_t used = 0;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Nine digits fit in 32 bits; further ones are skipped, which truncates the fraction. For
      // ".5" the padding below turns 5 into 500000000.
      if (used < 9) {
        nanos = nanos * 10 + static_cast<uint32_t>(text[at] - '0');
        ++used;
      }
      ++at;
    }
    if (at == start) return std::nullopt;
    for (; used < 9; ++used) nanos *= 10;
  }
  int offset = 0;
  // When the text ends after the fraction, this is empty and the length test below refuses it.
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else {
    if (zone.size() != 5 && zone.size() != 6) return std::nullopt;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const auto oh = digits(zone, 1, 2);
    // Offsets come with or without a colon: the minutes start at index 4 in "+05:30" and at index
    // 3 in "+0530", and both give 330.
    const std::size_t minute_at = zone.size() == 6 ? 4 : 3;
    if (zone.size() == 6 && zone[3] != ':') return std::nullopt;
    const auto om = digits(zone, minute_at, 2);
    if (!oh || !om || *om > 59) return std::nullopt;
    offset = (*oh * 60 + *om) * (zone[0] == '-' ? -1 : 1);
  }
  const date::year_month_day ymd{date::year(*year), date::month(static_cast<unsigned>(*month)),
                                 date::day(static_cast<unsigned>(*day))};
  // digits() checks only the form, so 30 February or hour 24 is refused here, before the date is
  // converted to days.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const auto local =
      date::sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + std::chrono::seconds(*second);
  // Local time minus offset is UTC: 2023-11-29T00:00:00+0800 gives the instant 2023-11-28T16:00:00
  // and the offset 480.
  return OffsetTime{tz::Instant{local - std::chrono::minutes(offset), nanos}, offset};
}

std::string two(int value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

// RFC 3339 with the time's own offset ("+00:00", never "Z").
std::string format_offset_time(const OffsetTime& time) {
  // Shifted by the offset so that the UTC formatter prints the local clock time. This value serves
  // printing only and is not the real instant.
  const tz::Instant local{time.instant.seconds + std::chrono::minutes(time.offset_minutes), time.instant.nanos};
  std::string text = tz::utc_to_rfc3339(local);
  text.resize(text.size() - 6);  // drop "+00:00"
  // The sign is taken off before dividing, since / and % would both give negative parts: -330 is
  // written as "-05:30".
  const int magnitude = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
  return text + (time.offset_minutes < 0 ? "-" : "+") + two(magnitude / 60) + ":" + two(magnitude % 60);
}

// Rebuilds objects at each depth with their members sorted by name, so that member order in the
// service's answer does not alter the version hash. Arrays keep their order.
Json canonical(const Json& value) {
  if (value.is_object()) {
    // Pointers avoid copying whole subtrees for the sort; they stay valid because value is not
    // changed meanwhile.
    std::vector<std::pair<std::string, const Json*>> members;
    for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto& [key, member] : members) out[key] = canonical(*member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(canonical(element));
    return out;
  }
  return value;
}

// One run of "<digits><unit>" components; nothing on any malformed piece.
std::optional<int64_t> duration_part(std::string_view part, bool date_part) {
  // An empty part returns this zero and is no failure, which lets "P1D" go without a time part.
  int64_t total = 0;
  std::size_t at = 0;
  while (at < part.size()) {
    const std::size_t start = at;
    int64_t number = 0;
    while (at < part.size() && part[at] >= '0' && part[at] <= '9') {
      // A number too large for 64 bits gives nothing instead of a wrapped value.
      if (__builtin_mul_overflow(number, 10, &number) || __builtin_add_overflow(number, part[at] - '0', &number))
        return std::nullopt;
      ++at;
    }
    // A component needs at least one digit and a unit after it, so "H" and "15" are both refused.
    if (at == start || at == part.size()) return std::nullopt;
    int64_t unit = 0;
    const char letter = part[at++];
    // M counts as minutes in the time part only. In the date part it leaves the unit at 0 and is
    // refused, as a month has no fixed length.
    if (date_part) unit = letter == 'W' ? 604800 : letter == 'D' ? 86400 : 0;
    else unit = letter == 'H' ? 3600 : letter == 'M' ? 60 : letter == 'S' ? 1 : 0;
    if (unit == 0) return std::nullopt;
    int64_t seconds = 0;
    if (__builtin_mul_overflow(number, unit, &seconds) || __builtin_add_overflow(total, seconds, &total))
      return std::nullopt;
  }
  return total;
}

}  // namespace

// The local parser goes first because it takes offsets without a colon, such as "+0000"; texts it
// refuses get a second try as RFC 3339.
std::optional<tz::Instant> parse_dida_time(std::string_view text) {
  if (std::optional<OffsetTime> time = parse_offset_time(text)) return time->instant;
  return tz::parse_rfc3339(text);
}

// Returns the signed distance from the base time in seconds: "TRIGGER:-PT30M" gives -1800, and
// "TRIGGER:P1DT9H" gives 86400 + 32400 = 118800.
std::optional<int64_t> parse_dida_trigger(std::string_view text) {
  constexpr std::string_view kPrefix = "TRIGGER:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kPrefix.size());
  bool negative = false;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest[0] != 'P') return std::nullopt;
  rest.remove_prefix(1);
  const std::size_t t = rest.find('T');
  const std::string_view date_part = t == std::string_view::npos ? rest : rest.substr(0, t);
  // Without a T the whole rest is the date part, and the empty time part adds 0.
  const std::string_view time_part = t == std::string_view::npos ? std::string_view() : rest.substr(t + 1);
  const std::optional<int64_t> days = duration_part(date_part, true);
  const std::optional<int64_t> clock = duration_part(time_part, false);
  if (!days || !clock) return std::nullopt;
  int64_t total = 0;
  if (__builtin_add_overflow(*days, *clock, &total)) return std::nullopt;
  // total is not negative at this point, so changing its sign cannot overflow.
  return negative ? -total : total;
}

// The start date wins over the due date. A start that is missing, empty or unreadable falls
// through to the due date.
std::optional<tz::Instant> dida_reminder_base(const Json& task) {
  for (const char* key : {"startDate", "dueDate"}) {
    const Json& member = member_or_null(task, key);
    if (!member.is_string() || member.get_ref<const std::string&>().empty()) continue;
    if (std::optional<tz::Instant> instant = parse_dida_time(member.get_ref<const std::string&>())) return instant;
  }
  return std::nullopt;
}

// Uses the first reminder that can be read, counted from the base time; entries that are no text
// or no valid trigger are passed over.
std::optional<std::string> dida_reminder_at(const Json& task) {
  const std::optional<tz::Instant> base = dida_reminder_base(task);
  const Json& reminders = member_or_null(task, "reminders");
  if (!base || !reminders.is_array() || reminders.empty()) return std::nullopt;
  for (const Json& reminder : reminders) {
    if (!reminder.is_string()) continue;
    const std::optional<int64_t> seconds = parse_dida_trigger(reminder.get_ref<const std::string&>());
    if (!seconds) continue;
    // Instants beyond the texts' years 0000-9999 give no reminder.
    constexpr int64_t kLimit = 9223372036854775;
    if (*seconds > kLimit || *seconds < -kLimit) return std::nullopt;
    const tz::Instant at{base->seconds + std::chrono::seconds(*seconds), base->nanos};
    const auto year = date::year_month_day(date::floor<date::days>(at.seconds)).year();
    if (year < date::year(0) || year > date::year(9999)) return std::nullopt;
    return tz::utc_to_rfc3339(at);
  }
  return std::nullopt;
}

// Hashes the whole task, so a change in a member that is not mapped also gives a new version.
std::string dida_task_version(const Json& task) { return sha256_hex(dump_json(canonical(task))); }

// Plain "inbox" passes too, since the digits after it may be absent: "inbox123" is accepted,
// "inboxes" is not.
bool is_dida_inbox_id(std::string_view id) {
  if (!id.starts_with("inbox")) return false;
  for (char c : id.substr(5))
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks run in a fixed order, and the first failure decides the error: due date, status, id,
// project, title.
Result<Item> map_dida_task(const Json& task) {
  Item item;
  // The content holds both the notes and a link back to the client's own task; the link becomes
  // client_id, which the receipt checks compare later.
  auto [notes, link] = split_task_backlink(text_or_empty(member_or_null(task, "content")));
  item.fields.notes = std::move(notes);
  item.client_id = std::move(link);
  if (std::optional<std::string> due = optional_task_text(member_or_null(task, "dueDate"))) {
    if (is_true(member_or_null(task, "isAllDay"))) {
      // Dida365 writes an all-day due as the local midnight of the task's
      // own zone in UTC: 29 November in Shanghai is 2023-11-28T16:00:00+0000.
      const Json& zone = member_or_null(task, "timeZone");
      // A zone that is no text is passed on as null. The day is parsed once more below, so that
      // only a real date is stored.
      std::string day = service_due_date(*due, parse_dida_time(*due),
                                         zone.is_string() ? tz::find_zone(zone.get<std::string>()) : nullptr);
      if (!tz::parse_date(day)) return fail(std::string(errors::kDidaDueDate));
      item.fields.due = std::move(day);
    } else if (std::optional<OffsetTime> time = parse_offset_time(*due)) {
      // Keeps the local time and offset as the service wrote them, with the offset put in colon
      // form: "+0800" becomes "+08:00".
      item.fields.due = format_offset_time(*time);
    } else {
      return fail(std::string(errors::kDidaDueDate));
    }
  }
  const Json& status = member_or_null(task, "status");
  // A missing status is an error and is not read as open, which could undo a completion.
  if (!status.is_number_integer()) return fail(std::string(errors::kDidaStatusMissing));
  const int64_t status_value = status.get<int64_t>();
  // Large unsigned values must be caught before the signed test: 18446744073709551615 turns into
  // -1 as a signed number and would pass below.
  if (status.is_number_unsigned() && status.get<uint64_t>() > 2)
    return fail(std::string(errors::kDidaStatusUnsupported));
  if (status_value != -1 && status_value != 0 && status_value != 2)
    return fail(std::string(errors::kDidaStatusUnsupported));
  // Of the accepted values -1, 0 and 2, only 2 counts as completed.
  item.fields.completed = status_value == 2;
  item.id = ZARP_TRY(required_task_text(task, "id"));
  item.parent_id = optional_task_text(member_or_null(task, "parentId"));
  item.list_id = ZARP_TRY(required_task_text(task, "projectId"));
  item.fields.title = ZARP_TRY(required_task_text(task, "title"));
  const Json& priority = member_or_null(task, "priority");
  if (priority.is_number_integer()) {
    const int64_t value = priority.get<int64_t>();
    // The scale is turned round: 1, 3 and 5 become 9, 5 and 1, and other integers become 0.
    item.fields.priority = value == 1 ? 9 : value == 3 ? 5 : value == 5 ? 1 : 0;
  }
  item.fields.remind_at = dida_reminder_at(task);
  item.version = dida_task_version(task);
  item.recurring = optional_task_text(member_or_null(task, "repeatFlag")).has_value();
  // The service's own values are kept next to the mapped ones; a missing member leaves the field
  // at its default.
  if (const Json* due = find_member(task, "dueDate")) item.native_due = *due;
  if (const Json* repeat = find_member(task, "repeatFlag")) item.native_recurrence = *repeat;
  item.native_data = task;
  return item;
}

Result<Item> map_dida_list_task(const Json& task, std::string_view expected_list_id) {
  Item item = ZARP_TRY(map_dida_task(task));
  if (item.list_id == expected_list_id) return item;
  if (expected_list_id == "inbox" && is_dida_inbox_id(item.list_id)) {
    // Replaces a numbered inbox id so that the item matches the list the caller asked for. The
    // version and native_data still reflect the id the service sent.
    item.list_id = "inbox";
    return item;
  }
  return fail(std::string(errors::kDidaListSnapshot));
}

Result<std::vector<TaskList>> dida_projects_to_lists(const Json& projects) {
  std::vector<TaskList> lists;
  // Anything but an array gives an empty list and no error.
  if (!projects.is_array()) return lists;
  for (const Json& project : projects) {
    // Skipped before the required texts are read, so a closed project without a name does not fail
    // the whole call.
    if (is_true(member_or_null(project, "closed")) || member_or_null(project, "kind") == "NOTE") continue;
    TaskList list;
    list.id = ZARP_TRY(required_task_text(project, "id"));
    list.title = ZARP_TRY(required_task_text(project, "name"));
    const Json& permission = member_or_null(project, "permission");
    // Only a text other than "write" makes a list read-only; a missing permission leaves it
    // writable.
    list.writable = !(permission.is_string() && permission != "write");
    list.is_inbox = list.id == "inbox";
    lists.push_back(std::move(list));
  }
  return lists;
}

// Keeps three outcomes apart: an item when the task was read, an empty optional when the service
// says it does not exist, and an error when neither can be told.
Result<std::optional<Item>> read_dida_task_response(long status, std::string_view body,
                                                    std::string_view expected_list_id,
                                                    std::string_view expected_task_id) {
  if (status < 400) {
    // The size is checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > kDidaTaskBodyLimit) return fail(std::string(errors::kDidaTooLarge));
    Result<Json> task = parse_json(body, DuplicateKeys::keep_last);
    if (!task) return fail(std::string(errors::kDidaInvalidTask));
    Item item = ZARP_TRY(map_dida_list_task(*task, expected_list_id));
    // The list has been checked by the mapping above; this makes sure the answer is about the
    // requested task as well.
    if (item.id != expected_task_id) return fail(std::string(errors::kDidaDifferentTask));
    return std::optional<Item>(std::move(item));
  }
  if (status == 401 || status == 403) return fail(std::string(errors::kDidaUnauthorized));
  if (status == 404) return std::optional<Item>{};
  return fail(std::string(errors::kDidaCannotConfirm));
}

Result<Item> check_dida_completion_receipt(const std::optional<Item>& receipt, const DidaWriteTarget& target,
                                           bool check_identity) {
  if (!receipt) return fail(std::string(errors::kDidaReceiptUnavailable));
  // Identity is compared before completion, so that the state of some other task is not reported
  // as an unconfirmed completion.
  if (check_identity && receipt->client_id != target.client_id) return fail(std::string(errors::kDidaIdentityConflict));
  if (receipt->fields.completed != target.completed) return fail(std::string(errors::kDidaCompletionUnconfirmed));
  return *receipt;
}

// Only a different client_id is an error. Differing fields are a normal result: the receipt comes
// back with a flag that is true when they differ from the target.
Result<DidaSaveComparison> compare_dida_save_receipt(const Item& receipt, const DidaWriteTarget& target) {
  if (receipt.client_id != target.client_id) return fail(std::string(errors::kDidaIdentityConflict));
  return DidaSaveComparison{receipt, !task_fields_equal(receipt.fields, target.fields)};
}

}  // namespace zarp::calendar::tasks
