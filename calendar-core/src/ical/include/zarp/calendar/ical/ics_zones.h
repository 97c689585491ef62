// The zones the TZIDs and floating times of one calendar text name. Files in
// the wild name zones by IANA names, by Windows names (Outlook, Exchange),
// or by names of their own that only the file's VTIMEZONE explains
// ("Europe_London", "/mozilla.org/20050126_1/Europe/Amsterdam", Lotus-style
// names); times without TZID or "Z" are floating and take the zone of the
// person reading them, when the caller names one.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {

struct IcsZone {
  tz::WallZone zone;
  std::optional<std::string> iana_name;  // absent for a zone known only by its offset rules
};

// Collects the VTIMEZONE components of an unfolded text handed in pieces
// (ics_unfold_in_pieces): only their lines are held.
class VtimezoneCollector {
 public:
  void feed(std::string_view unfolded_piece);
  // TZID -> the component's lines (BEGIN and END excluded), first one wins.
  std::map<std::string, std::string> take() { return std::move(found_); }

 private:
  std::map<std::string, std::string> found_;
  std::string current_;
  std::string partial_line_;
  bool inside_ = false;
  void line(std::string_view text);
};

class IcsZones {
 public:
  // IANA and Windows names only; floating times stay floating.
  IcsZones() = default;
  // The text's own VTIMEZONE definitions too; with `floating_zone` (an IANA
  // name) floating times, and TZIDs nothing explains, read in that zone.
  static IcsZones from_text(std::string_view unfolded_text, std::optional<std::string> floating_zone = std::nullopt);
  static IcsZones from_definitions(std::map<std::string, std::string> definitions,
                                   std::optional<std::string> floating_zone);

  // In this order: an IANA name, a Windows name (CLDR's table), the file's
  // VTIMEZONE of that TZID (an IANA name at the end of its TZID or in its
  // X-LIC-LOCATION, else its STANDARD and DAYLIGHT rules), an IANA name at
  // the end of a TZID the file does not define. Nothing otherwise.
  std::optional<IcsZone> resolve(std::string_view tzid) const;
  // The zone a value with this TZID (or none) is read in: resolve(), else
  // the floating zone; nothing means the value stays floating.
  std::optional<IcsZone> reading_zone(const std::optional<std::string>& tzid) const;
  const std::optional<IcsZone>& floating() const { return floating_; }

 private:
  std::shared_ptr<const std::map<std::string, IcsZone>> defined_;
  std::optional<IcsZone> floating_;
};

// The zone one VTIMEZONE's lines define by their STANDARD and DAYLIGHT
// components (DTSTART, a date-time or a date, RRULE, RDATE, TZOFFSETFROM,
// TZOFFSETTO), its onsets listed by the RRULE facility from their start up
// to the year 2200 (later times keep the last offset); nothing when no
// component reads.
std::optional<tz::OffsetRules> vtimezone_offset_rules(std::string_view lines);

}  // namespace zarp::calendar
