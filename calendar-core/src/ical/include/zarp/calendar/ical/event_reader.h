// Reading VEVENT blocks of iCalendar text into events. Tolerant: a block
// without what an event needs is left out, never an error for the whole text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/ical/ics_zones.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

// Every readable VEVENT of a calendar text, in text order; TZIDs resolve
// through the text's own VTIMEZONEs too, floating times stay floating.
std::vector<RemoteEvent> ics_events_parse(std::string_view text, std::string_view calendar_id,
                                          std::string_view calendar_title);
// The same with the zones given (those of the whole calendar a piece of it
// came from, and the zone floating times are read in).
std::vector<RemoteEvent> ics_events_parse(std::string_view text, std::string_view calendar_id,
                                          std::string_view calendar_title, const IcsZones& zones);

// One VEVENT block (with or without its BEGIN/END lines); absent when it has
// no UID, no readable DTSTART, an unreadable DTEND or one of the other kind.
std::optional<RemoteEvent> ics_read_event(std::string_view block, std::string_view calendar_id,
                                          std::string_view calendar_title, const IcsZones& zones = {});

// The VEVENT blocks of a text: the pieces after each "BEGIN:VEVENT", each cut
// at its first "END:VEVENT" (used whole when it has none).
std::vector<std::string_view> ics_vevent_blocks(std::string_view text);

// ics_vevent_blocks over an unfolded text handed in pieces, as
// ics_unfold_in_pieces hands it out: feed the pieces in order, then finish.
// Each block goes to `block` once it is complete, in text order; only the
// block being gathered is held. A piece must not split "BEGIN:VEVENT" or
// "END:VEVENT" (pieces that end with a line break never do).
class VeventBlockSplitter {
 public:
  explicit VeventBlockSplitter(std::function<void(std::string_view)> block) : block_(std::move(block)) {}
  void feed(std::string_view piece);
  void finish();

 private:
  void gather(std::string_view part);
  std::function<void(std::string_view)> block_;
  std::string gathered_;
  bool in_block_ = false;
  bool closed_ = false;  // gathered_ reached its END:VEVENT and is complete
};

// The UID of the first VEVENT of a calendar text.
std::optional<std::string> ics_first_uid(std::string_view text);

// True unless the text has exactly one VEVENT and that one has no RRULE,
// RDATE or RECURRENCE-ID (EXDATE alone does not count). Takes unfolded text.
bool ics_is_recurring_resource(std::string_view text);

}  // namespace zarp::calendar
