// Time zones and the instant and date texts of the calendar model, over the
// system's IANA database (date/tz). Conventions kept everywhere: a local time
// the clock passes twice names the earlier instant; a local time the clock
// jumps over names none (callers drop or refuse it), except where iCalendar
// text is read (WallZone below), which reads it with the offset in force
// before the jump, as RFC 5545 does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <date/date.h>
#include <date/tz.h>

namespace zarp::calendar::tz {

using UtcSeconds = std::chrono::sys_seconds;

// An instant with its fraction kept apart: nanosecond time points cannot
// reach the years 0000 to 9999 that the texts allow.
struct Instant {
  UtcSeconds seconds{};
  uint32_t nanos = 0;  // 0 to 999'999'999

  auto operator<=>(const Instant&) const = default;
};
using LocalSeconds = date::local_seconds;
using Zone = const date::time_zone*;

// The zone of that exact IANA name (links such as "UTC" included), or
// nullptr when the database does not know it.
Zone find_zone(std::string_view name);

// --- reading ---------------------------------------------------------------

// RFC 3339 date-time with offset: YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm);
// 'T'/'t' and 'Z'/'z' are accepted, at most 9 fraction digits.
std::optional<Instant> parse_rfc3339(std::string_view text);
// What a more lenient reader of the same form also accepts.
struct Rfc3339Reading {
  bool space_separator = false;             // " " between date and time
  bool leap_second = false;                 // second 60, read as the next second
  bool drop_extra_fraction_digits = false;  // more than 9 digits, the rest dropped
};
std::optional<Instant> parse_rfc3339(std::string_view text, const Rfc3339Reading& reading);
// Chrono's RFC 3339 reading, which the Parts' texts were read with: a space
// may separate date and time, a second of 60 is a leap second, fraction
// digits past the ninth are dropped.
inline constexpr Rfc3339Reading kChronoRfc3339{
    .space_separator = true, .leap_second = true, .drop_extra_fraction_digits = true};
// "%Y-%m-%d": four-digit year, two-digit month and day.
std::optional<date::sys_days> parse_date(std::string_view text);
// "%Y%m%d".
std::optional<date::sys_days> parse_compact_date(std::string_view text);
// "%Y%m%dT%H%M%S" as a wall-clock time without zone.
std::optional<LocalSeconds> parse_compact_local(std::string_view text);

// --- zones -----------------------------------------------------------------

LocalSeconds to_local(Zone zone, UtcSeconds instant);
// Earlier instant for an ambiguous time; nothing for a skipped one.
std::optional<UtcSeconds> local_to_utc(Zone zone, LocalSeconds local);

// local_to_utc for many wall times of one zone in a row: it keeps the offset
// of the stretch between two transitions that it last looked up and answers
// wall times well inside that stretch without a search.
class LocalToUtc {
 public:
  explicit LocalToUtc(Zone zone) : zone_(zone) {}
  // Inline for the common case, a wall time inside the stretch looked up last:
  // series conversions call this once per occurrence.
  std::optional<UtcSeconds> operator()(LocalSeconds local) {
    if (local >= safe_begin_ && local < safe_end_) return UtcSeconds{local.time_since_epoch() - offset_};
    return look_up(local);
  }
  // wall_to_utc for the same zone, from the same stretch: a wall time the
  // clock jumps over takes the offset before the jump.
  UtcSeconds wall(LocalSeconds local) {
    if (local >= safe_begin_ && local < safe_end_) return UtcSeconds{local.time_since_epoch() - offset_};
    return wall_look_up(local);
  }

 private:
  date::local_info refresh(LocalSeconds local);
  std::optional<UtcSeconds> look_up(LocalSeconds local);
  UtcSeconds wall_look_up(LocalSeconds local);
  Zone zone_;
  LocalSeconds safe_begin_{};  // [safe_begin_, safe_end_): unique wall times that take offset_
  LocalSeconds safe_end_{};
  std::chrono::seconds offset_{0};
};

// A zone given by its own transitions, as a calendar file's VTIMEZONE rules
// define it: `initial` before the first transition, then each transition's
// offset from its instant on. Transitions ascend by instant.
struct OffsetRules {
  std::chrono::seconds initial{0};
  std::vector<std::pair<UtcSeconds, std::chrono::seconds>> transitions;
};

// The zone iCalendar times are read in: an IANA zone or a zone of offset
// rules. Wall times convert the way RFC 5545 (3.3.5) reads DATE-TIME values:
// a wall time the clock passes twice names the earlier instant, one the clock
// jumps over is read with the offset in force before the jump (02:30 on the
// spring-forward day of Europe/Berlin is 02:30+01:00, i.e. 03:30+02:00).
class WallZone {
 public:
  explicit WallZone(Zone iana) : iana_(iana) {}
  explicit WallZone(std::shared_ptr<const OffsetRules> rules) : rules_(std::move(rules)) {}

  Zone iana() const { return iana_; }  // nullptr for a zone of offset rules
  std::chrono::seconds offset_at(UtcSeconds instant) const;
  LocalSeconds to_local(UtcSeconds instant) const {
    return LocalSeconds{(instant + offset_at(instant)).time_since_epoch()};
  }
  UtcSeconds to_utc(LocalSeconds local) const;

 private:
  Zone iana_ = nullptr;
  std::shared_ptr<const OffsetRules> rules_;
};

// local_to_utc as WallZone reads it: never nothing.
UtcSeconds wall_to_utc(Zone zone, LocalSeconds local);

// 0 = Sunday ... 6 = Saturday.
unsigned weekday_number(date::sys_days day);

// --- writing ---------------------------------------------------------------

// Date, "T", time with seconds, a fraction only when not zero (3, 6 or 9
// digits, the fewest that show it exactly) and "+00:00".
std::string utc_to_rfc3339(Instant instant);
std::string format_date(date::sys_days day);           // YYYY-MM-DD
std::string format_compact_date(date::sys_days day);   // YYYYMMDD
std::string format_compact_local(LocalSeconds local);  // YYYYMMDDTHHMMSS
std::string format_compact_utc(UtcSeconds instant);    // YYYYMMDDTHHMMSSZ

}  // namespace zarp::calendar::tz
