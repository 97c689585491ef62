// Deleting a Google series from an occurrence on ("following") or whole
// ("all").
#include "zarp/base/json_read.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/google/series_split.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/calendar/recurrence/occurrences.h"

namespace zarp::calendar::google {
namespace {

// RDATE lines are read by the recurrence facility after this fixed start.
constexpr std::string_view kRdateReaderStart = "DTSTART:20260101T000000Z\nRRULE:FREQ=DAILY;COUNT=1\n";

// The caller acts only on no, which means there is nothing to send. With undecided it goes on to
// the trim plan just as with yes.
enum class Remains { yes, no, undecided };

// Whether one UNTIL value ends the rule before the occurrence.
Result<bool> rule_ends_before(std::string_view until, tz::LocalSeconds occurrence, tz::Zone zone) {
  // Both accepted forms of UNTIL are turned into wall time of the series' zone, because the
  // occurrence it is compared with is given that way.
  tz::LocalSeconds end;
  // Eight characters are a bare date, which covers its whole day: 20260310 ends at 23:59:59, so an
  // occurrence at 09:00 on that day is not past the end.
  if (until.size() == 8) {
    std::optional<date::sys_days> day = tz::parse_compact_date(until);
    if (!day) return google_rule_unsupported();
    end = tz::LocalSeconds{day->time_since_epoch()} + std::chrono::hours(23) + std::chrono::minutes(59) +
          std::chrono::seconds(59);
  } else {
    // The other accepted form has 16 characters and a closing Z, such as 20260310T090000Z. The
    // digits are parsed without the Z, then taken as UTC seconds and converted to the zone. A time
    // without Z is refused.
    std::optional<tz::LocalSeconds> utc_wall =
        until.ends_with('Z') ? tz::parse_compact_local(until.substr(0, until.size() - 1)) : std::nullopt;
    if (!utc_wall || until.size() != 16) return google_rule_unsupported();
    end = tz::to_local(zone, tz::UtcSeconds{utc_wall->time_since_epoch()});
  }
  // The comparison is strict because UNTIL is inclusive: a rule ending exactly at the occurrence's
  // start still produces it.
  return end < occurrence;
}

// Whether anything of the series remains at or after the chosen occurrence:
// no when every RRULE and RDATE is over before it.
Result<Remains> anything_remains(const Json& series, const RecurringChange& change) {
  tz::Zone zone = ZARP_TRY(google_series_time_zone(series));
  tz::Instant original = ZARP_TRY(google_occurrence_instant(change.originalStartTime, zone));
  tz::LocalSeconds original_local = tz::to_local(zone, original.seconds);
  const Json* lines = find_member(series, "recurrence");
  // Without recurrence lines there is nothing to judge by, so the answer stays open instead of
  // becoming a no that would skip the delete.
  if (!lines || !lines->is_array() || lines->empty()) return Remains::undecided;
  bool met_rule = false;
  for (const Json& member : *lines) {
    if (!member.is_string() || member.get_ref<const std::string&>().size() < 5) return google_rule_unsupported();
    const std::string& line = member.get_ref<const std::string&>();
    // Excluded dates only take occurrences away, so they can never make something remain.
    if (line.starts_with("EXDATE")) continue;
    if (line.starts_with("RRULE:")) {
      met_rule = true;
      std::string_view rest = std::string_view(line).substr(6);
      std::optional<std::string_view> until;
      // Walks the parts between semicolons. For FREQ=DAILY;UNTIL=20260310 the first pass drops
      // FREQ=DAILY and the second finds the end date.
      while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        if (part.starts_with("UNTIL=")) {
          until = part.substr(6);
          break;
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
      // A rule without UNTIL counts as still running. That includes one limited by COUNT, whose
      // last date is not worked out here.
      if (!until) return Remains::yes;
      if (!ZARP_TRY(rule_ends_before(*until, original_local, zone))) return Remains::yes;
      continue;
    }
    if (line.starts_with("RDATE")) {
      met_rule = true;
      // The reader needs a start and a rule before it accepts a date line, so the line is appended
      // to the fixed ones.
      const std::string text = std::string(kRdateReaderStart) + line;
      const tz::UtcSeconds earliest{date::sys_days{date::year{1900} / 1 / 1}.time_since_epoch()};
      const tz::UtcSeconds latest{date::sys_days{date::year{2200} / 1 / 1}.time_since_epoch()};
      Result<OccurrenceList> dates = list_occurrences(text, earliest, latest, kExpansionCap);
      if (!dates.ok()) return google_rule_unsupported();
      // The fixed start yields an instant of its own, which does not come from the series and must
      // not count as remaining.
      const tz::UtcSeconds reader_start{date::sys_days{date::year{2026} / 1 / 1}.time_since_epoch()};
      for (const tz::UtcSeconds at : dates->instants)
        if (at != reader_start && at >= original.seconds) return Remains::yes;
      continue;
    }
    // A line of another kind could hold dates this function does not see, so the delete fails
    // rather than rest on a wrong no.
    return google_rule_unsupported();
  }
  return met_rule ? Remains::no : Remains::undecided;
}

}  // namespace

// Succeeds without a request when the series is gone, cancelled or already over before the
// occurrence, so a repeated delete does no harm.
Status google_delete_recurring(const GoogleWriteContext& context, std::string_view event_id,
                               const RecurringChange& change) {
  std::optional<Json> series = ZARP_TRY(google_fetch_event(context, change.seriesId));
  const std::string* status = series ? find_text_member(*series, "status") : nullptr;
  bool nothing_to_send = !series || (status && *status == "cancelled");
  // Scope "all" skips this check, since the series is to go whether or not occurrences are left.
  if (!nothing_to_send && change.scope == RecurringScope::following)
    nothing_to_send = ZARP_TRY(anything_remains(*series, change)) == Remains::no;

  if (!nothing_to_send) {
    std::optional<Json> occurrence = ZARP_TRY(google_fetch_event(context, event_id));
    if (!occurrence) return google_series_info_missing();
    auto trim = ZARP_TRY(google_trim_plan(*series, *occurrence, change));
    // No trim plan means that the series is not to be shortened but deleted as a whole.
    if (!trim) {
      ZARP_TRY_STATUS(google_delete_event_request(context, change.seriesId));
    } else {
      const auto& [etag, body] = *trim;
      Result<Json> patched = google_event_write_request(context, "PATCH", change.seriesId, body, etag, false);
      if (!patched.ok()) {
        // A failed answer does not prove that the patch was not applied. The series is read again,
        // and if its recurrence already equals the one sent, the failure is dropped and the delete
        // counts as done.
        std::optional<Json> again = ZARP_TRY(google_fetch_event(context, change.seriesId));
        if (!google_recurrence_equal(again, body)) return std::move(patched).failure();
      }
    }
  }
  // Also reached when nothing was sent, so that a cached copy of a series that is already gone
  // does not live on.
  forget_cached_series(context.calendar_id, change.seriesId, context.account);
  return ok();
}

}  // namespace zarp::calendar::google
