// A stored calendar resource seen as items (plain lines and VEVENT blocks), so
// that an edit touches only what it must and keeps every other line: time
// zones, alarms and other clients' properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kIcsNoMaster = "iCloud 重复日程不完整，请在 Apple 日历中修改";
inline constexpr std::string_view kIcsBadOccurrence = "重复日程的原始时间无效，请刷新后重试";
}  // namespace errors

struct IcsItem {
  bool is_block = false;           // a VEVENT block from BEGIN:VEVENT to its END: line
  std::vector<std::string> lines;  // one line for a plain item
  bool operator==(const IcsItem&) const = default;
};

// Items of an unfolded resource (trailing white space removed, blank lines
// skipped). A last VEVENT that never closes stays a block with the lines it has.
std::vector<IcsItem> ics_split_items(std::string_view unfolded);

// The items written back through ics_join_lines.
std::string ics_items_text(const std::vector<IcsItem>& items);

// The first line of a block at depth 1 whose name (before ':' or ';') is `name`.
std::optional<std::string> ics_block_property(const std::vector<std::string>& block, std::string_view name);

// Index of the first block without RECURRENCE-ID.
Result<size_t> ics_master_index(const std::vector<IcsItem>& items);

// Index of the block whose RECURRENCE-ID names the same occurrence.
std::optional<size_t> ics_override_index(const std::vector<IcsItem>& items, std::string_view occurrence_start);

// Same instant when both read as RFC 3339, else equal texts.
bool same_event_time(std::string_view a, std::string_view b);

// The time text of a DTSTART-like line, read with the line's own TZID.
std::optional<std::string> ics_line_time(std::string_view line);

// An EXDATE or RECURRENCE-ID line for one occurrence, in the time form of the
// master's DTSTART line (date, TZID, UTC or floating).
Result<std::string> ics_occurrence_line(std::string_view name, std::string_view dtstart_line,
                                        std::string_view occurrence_start);

}  // namespace zarp::calendar
