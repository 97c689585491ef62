/*
 * Decides whether schedule changes fit the snapshot the agent was shown. The update and delete
 * check indexes the snapshot's items by id, then runs in passes: all ids must be known, then
 * recurring series, permissions and finally times, with the later passes relying on the first.
 * Updated and new times go through one conversion from local time to an instant, which refuses
 * skipped local times and unresolved repeated ones. Nothing here changes the proposal or the
 * snapshot.
 */
#include "zarp/agent/propose/schedule_snapshot.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "json_values.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/agent/propose/schedule_items.h"
#include "zarp/base/errors.h"

namespace zarp::agent::propose {
namespace {

namespace tz = calendar::tz;
using std::chrono::minutes;
using std::chrono::seconds;

// Consulted only for items without a "kind".
constexpr std::array<std::string_view, 5> kProviderPrefixes{"google:", "apple:", "outlook:", "caldav:", "dida:"};

// The first item of each id, as the snapshot lists them.
struct KnownItems {
  // The pointers lead into the parsed snapshot, which must outlive this index and stay unchanged.
  std::unordered_map<std::string, const Json*> by_id;

  const Json* find(const std::string& id) const {
    const auto found = by_id.find(id);
    return found == by_id.end() ? nullptr : found->second;
  }
};

KnownItems known_items(const Json& snapshot) {
  KnownItems known;
  const Json* items = member(snapshot, "items");
  // Without an items array the index stays empty, so each id a proposal names then fails as
  // unknown.
  if (items == nullptr || !items->is_array()) return known;
  for (const Json& item : *items) {
    const Json* id = member(item, "id");
    if (id != nullptr && id->is_string()) known.by_id.emplace(id->get<std::string>(), &item);
  }
  return known;
}

// A present "kind" settles the question, and one that is not a string means not external. Without
// it, a provider prefix on the id or the mere presence of a provider member, null included, makes
// the item external.
bool is_external(const Json& item, std::string_view id) {
  if (const Json* kind = member(item, "kind"))
    return kind->is_string() && kind->get_ref<const std::string&>() == "external";
  const bool provider_id = std::any_of(kProviderPrefixes.begin(), kProviderPrefixes.end(),
                                       [&](std::string_view p) { return id.starts_with(p); });
  return provider_id || member(item, "eventId") != nullptr || member(item, "calendarId") != nullptr ||
         member(item, "provider") != nullptr;
}

Status check_recurring(const std::vector<ProposedRecurringDelete>& recurring_deletes, const KnownItems& known) {
  std::set<std::string> series_seen;
  for (const ProposedRecurringDelete& cancel : recurring_deletes) {
    // The lookup cannot return null here: check_schedule_snapshot has already refused unknown ids.
    const Json& item = *known.find(cancel.id);
    const Json* flag = member(item, "canDeleteRecurring");
    const std::string series = text_of(member(item, "localSeriesId"));
    const bool cancellable = flag != nullptr && *flag == Json(true) && member_is(item, "source", "local") &&
                             member_is(item, "kind", "timebox") && !series.empty();
    // Each series may be cancelled once per proposal. If items a and b both belong to series s1,
    // the second insert reports false and the proposal fails.
    if (!cancellable || !series_seen.insert(series).second) return fail(errors::kRecurringSeries);
  }
  return ok();
}

Status check_permission(const Json& item, const std::string& id, std::string_view flag_key, bool is_delete) {
  const Json* kind = member(item, "kind");
  if (kind != nullptr && !(kind->is_string() && (*kind == "external" || *kind == "timebox")))
    return fail(errors::kScheduleSnapshotInvalid);
  const bool external = is_external(item, id);
  // Comes before the flag is read, so an external item cannot be deleted even when its "canDelete"
  // is true.
  if (is_delete && external) return fail(format_text(errors::kExternalDelete, {id}));
  const Json* flag = member(item, flag_key);
  // Only a JSON true allows the change; 1 or "true" does not. A missing flag is accepted just for
  // items that have no "kind" either.
  const bool allowed = flag != nullptr ? *flag == Json(true) : kind == nullptr;
  if (!allowed) return fail(format_text(errors::kNotWritable, {id}));
  return ok();
}

std::optional<date::sys_days> day_of(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return tz::parse_date(value->get_ref<const std::string&>());
}

std::optional<uint32_t> item_minute(const Json& item, std::string_view key) { return minute_value(member(item, key)); }

std::optional<std::string_view> text_view(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

// A changed time must stay a real span that ends after it starts.
Status check_update_times(const ProposedBlockUpdate& update, const Json& item, const Json& snapshot) {
  // An item without a valid date offers no base day to compute from, so no times are compared.
  const auto item_day = day_of(member(item, "date"));
  if (!item_day) return ok();
  // Dereferencing is sound because check_block_update accepts only dates that parse.
  const date::sys_days start_day = update.date ? *tz::parse_date(*update.date) : *item_day;
  const Json* item_end_value = member(item, "endDate");
  const auto item_end_day = day_of(item_end_value);
  // Moving only the start date keeps the item's length in days: an item from 10 to 12 March moved
  // to 20 March ends on 22 March.
  const date::days span = item_end_day ? *item_end_day - *item_day : date::days{0};
  const date::sys_days end_day = update.end_date ? *tz::parse_date(*update.end_date) : start_day + span;

  std::optional<uint32_t> start = update.start_min;
  if (!start) start = item_minute(item, "startMin");
  std::optional<uint32_t> end = update.end_min;
  if (!end) end = item_minute(item, "endMin");

  // An item without an end date lies within one day, so an update may not stretch it onto another.
  if ((item_end_value == nullptr || item_end_value->is_null()) && end_day != start_day)
    return fail(errors::kLocalSpansDays);
  // An all-day item keeps 0 and 1440 as its minutes; only its dates may move, and both may name
  // the same day. It returns before any time zone is read.
  if (const Json* all_day = member(item, "allDay"); all_day != nullptr && *all_day == Json(true)) {
    if ((start && *start != 0) || (end && *end != kDayEnd) || end_day < start_day)
      return fail(errors::kAllDayDatesOnly);
    return ok();
  }
  if (!start || !end) return ok();
  const auto zone = ZARP_TRY(snapshot_time_zone(snapshot));
  if (zone) {
    // The item's current start and end serve as references, so an unchanged minute keeps its exact
    // instant, and a repeated local time can be resolved from the offset in force.
    const auto from =
        ZARP_TRY(local_to_instant(tz::format_date(start_day), *start, *zone, text_view(member(item, "eventStart"))));
    const auto to =
        ZARP_TRY(local_to_instant(tz::format_date(end_day), *end, *zone, text_view(member(item, "eventEnd"))));
    if (!(from < to)) return fail(errors::kEndNotAfterStart);
    return ok();
  }
  const int64_t days = (end_day - start_day).count();
  // Without a zone, plain minutes are compared across the days. Start 1380 and end 60 one day
  // later give 60 + 1440 = 1500, which is after 1380; on the same day 60 is not, and the update
  // fails.
  if (static_cast<int64_t>(*end) + 1440 * days <= static_cast<int64_t>(*start)) return fail(errors::kEndNotAfterStart);
  return ok();
}

std::string clock_text(tz::LocalSeconds local) { return date::format("%H:%M", date::floor<minutes>(local)); }

std::string day_text(tz::LocalSeconds local) {
  return tz::format_date(date::sys_days{date::floor<date::days>(local).time_since_epoch()});
}

}  // namespace

// Only a missing key yields "no zone"; a null, a non-string or an unknown name is a failure.
Result<std::optional<tz::Zone>> snapshot_time_zone(const Json& snapshot) {
  const Json* name = member(snapshot, "timeZone");
  if (name == nullptr) return std::optional<tz::Zone>();
  tz::Zone zone = name->is_string() ? tz::find_zone(name->get_ref<const std::string&>()) : nullptr;
  if (zone == nullptr) return fail(errors::kTimeZoneInvalid);
  return std::optional<tz::Zone>(zone);
}

Result<tz::Instant> local_to_instant(std::string_view day_text_in, uint32_t minute, tz::Zone zone,
                                     std::optional<std::string_view> reference_text) {
  if (minute > kDayEnd) return fail(errors::kWithinDay);
  const auto day = tz::parse_date(day_text_in);
  if (!day) return fail(errors::kDateForm);
  tz::LocalSeconds local = tz::LocalSeconds{day->time_since_epoch()} + minutes{minute};

  std::optional<tz::Instant> reference;
  // A reference that does not parse leaves this empty, as if none had been given.
  if (reference_text) reference = tz::parse_rfc3339(*reference_text, tz::kChronoRfc3339);
  uint32_t carried_nanos = 0;
  if (reference) {
    const tz::LocalSeconds ref_local = tz::to_local(zone, reference->seconds);
    const auto ref_minute = date::floor<minutes>(ref_local);
    // The item keeps its exact instant when its local minute is unchanged.
    if (ref_minute == local) return *reference;
    const auto ref_day = date::floor<date::days>(ref_local);
    // Same clock time on another day: a reference at 09:30:15.5 moved two days on with minute 570
    // becomes 09:30:15.5 there. The nanoseconds travel separately because `local` counts whole
    // seconds.
    if (ref_minute - ref_day == local - date::floor<date::days>(local)) {
      local += ref_local - ref_minute;
      carried_nanos = reference->nanos;
    }
  }

  const date::local_info info = zone->get_info(local);
  // UTC is local time minus the offset, so 09:30 at +08:00 becomes 01:30.
  const auto at = [&](const date::sys_info& offset) {
    return tz::Instant{tz::UtcSeconds{(local - offset.offset).time_since_epoch()}, carried_nanos};
  };
  switch (info.result) {
    case date::local_info::unique: return at(info.first);
    case date::local_info::nonexistent:
      return fail(format_text(errors::kSkippedTime, {day_text(local), clock_text(local), zone->name()}));
    case date::local_info::ambiguous: break;
  }
  if (reference) {
    // Uses the zone's offset at the reference instant, not the one written in its text. If clocks
    // go back from +02:00 to +01:00, 02:30 occurs twice, and a reference lying in the +02:00
    // period picks the earlier one. When neither offset matches, the time stays unresolved and
    // fails.
    const seconds offset = zone->get_info(reference->seconds).offset;
    const bool first = info.first.offset == offset;
    const bool second = info.second.offset == offset;
    if (first != second) return at(first ? info.first : info.second);
  }
  return fail(format_text(errors::kRepeatedTime, {day_text(local), clock_text(local), zone->name()}));
}

Status check_schedule_snapshot(const std::vector<ProposedBlockUpdate>& updates, const std::vector<std::string>& deletes,
                               const std::vector<ProposedRecurringDelete>& recurring_deletes,
                               std::string_view snapshot_text) {
  auto parsed = parse_json(snapshot_text);
  if (!parsed) return fail(errors::kScheduleSnapshotInvalid);
  const Json& snapshot = *parsed;
  const KnownItems known = known_items(snapshot);

  const auto must_know = [&](const std::string& id) -> Status {
    if (known.find(id) == nullptr) return fail(format_text(errors::kUnknownScheduleId, {id}));
    return ok();
  };
  // All ids are looked up before any other pass, since the later ones dereference the result of
  // find without a test.
  for (const ProposedBlockUpdate& update : updates) ZARP_TRY_STATUS(must_know(update.id));
  for (const std::string& id : deletes) ZARP_TRY_STATUS(must_know(id));
  for (const ProposedRecurringDelete& cancel : recurring_deletes) ZARP_TRY_STATUS(must_know(cancel.id));

  ZARP_TRY_STATUS(check_recurring(recurring_deletes, known));

  for (const ProposedBlockUpdate& update : updates) {
    const Json& item = *known.find(update.id);
    ZARP_TRY_STATUS(check_permission(item, update.id, "canUpdate", false));
    if (is_external(item, update.id)) {
      const bool sets_category = std::any_of(updates.begin(), updates.end(), [&](const ProposedBlockUpdate& u) {
        return u.id == update.id && u.category.has_value();
      });
      if (sets_category) return fail(errors::kExternalCategory);
    }
  }
  for (const std::string& id : deletes) ZARP_TRY_STATUS(check_permission(*known.find(id), id, "canDelete", true));

  for (const ProposedBlockUpdate& update : updates) {
    // Updates of title or category alone skip the time check, so an invalid "timeZone" does not
    // fail them.
    if (!update.date && !update.end_date && !update.start_min && !update.end_min) continue;
    ZARP_TRY_STATUS(check_update_times(update, *known.find(update.id), snapshot));
  }
  return ok();
}

Status check_blocks_time_zone(const std::vector<ProposedBlock>& blocks, std::string_view snapshot_text) {
  auto parsed = parse_json(snapshot_text);
  if (!parsed) return fail(errors::kScheduleSnapshotInvalid);
  const auto zone = ZARP_TRY(snapshot_time_zone(*parsed));
  if (!zone) return ok();
  for (const ProposedBlock& block : blocks) {
    // New blocks have no current time to refer to, so a start or end in a repeated hour fails.
    // Only the block's own date is converted, not the later days of a repeat rule.
    const auto start =
        ZARP_TRY(local_to_instant(block.date, static_cast<uint32_t>(block.start_min), *zone, std::nullopt));
    const auto end = ZARP_TRY(local_to_instant(block.date, static_cast<uint32_t>(block.end_min), *zone, std::nullopt));
    if (!(start < end)) return fail(errors::kEndNotAfterStart);
  }
  return ok();
}

}  // namespace zarp::agent::propose
