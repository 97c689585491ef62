#include "block_properties.h"

#include "zarp/base/ascii.h"
#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/byte_scan.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {
namespace {

// Names in the order of EventProperty.
constexpr std::array<std::string_view, kEventPropertyCount> kNames = {
    "UID",      "SUMMARY",     "DTSTART", "DTEND",          "DURATION",       "RECURRENCE-ID",
    "LOCATION", "DESCRIPTION", "URL",     "X-ZARP-TASK-ID", "X-ZARP-BLOCK-ID"};

// The properties whose names have each length (at most two share one), so a
// line's name is compared with those alone.
constexpr size_t kLongestName = 15;
struct NamesOfLength {
  int first = -1, second = -1;
};
constexpr std::array<NamesOfLength, kLongestName + 1> kNamesByLength = [] {
  std::array<NamesOfLength, kLongestName + 1> table{};
  for (size_t k = 0; k < kEventPropertyCount; ++k) {
    NamesOfLength& of = table[kNames[k].size()];
    (of.first < 0 ? of.first : of.second) = static_cast<int>(k);
  }
  return table;
}();

// The property a trimmed line name stands for (ASCII case ignored), or -1.
int property_named(std::string_view name) {
  if (name.size() > kLongestName) return -1;
  const NamesOfLength& of = kNamesByLength[name.size()];
  if (of.first >= 0 && ascii_iequals(name, kNames[static_cast<size_t>(of.first)])) return of.first;
  if (of.second >= 0 && ascii_iequals(name, kNames[static_cast<size_t>(of.second)])) return of.second;
  return -1;
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// trim_space, without its Unicode look at both ends when they are plain ASCII.
std::string_view trimmed(std::string_view text) {
  if (!text.empty()) {
    auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !is_ascii_space(first) && !is_ascii_space(last)) return text;
  }
  return trim_space(text);
}

// The parameters split at every ';' as split_on splits them, walked in place
// instead of gathered into a list.
std::optional<std::string_view> tzid_parameter(std::string_view params) {
  for (size_t pos = 0;;) {
    const size_t semi = params.find(';', pos);
    std::string_view param = params.substr(pos, semi == std::string_view::npos ? semi : semi - pos);
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && ascii_iequals(param.substr(0, eq), "TZID")) {
      std::string_view value = param.substr(eq + 1);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      return value;
    }
    if (semi == std::string_view::npos) return std::nullopt;
    pos = semi + 1;
  }
}

void take_line(std::string_view line, BlockProperties& found, std::vector<std::string_view>& attendee_lines) {
  // The head ends at the first ':', its name at the first ';' in it.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* stop = find_either_byte(begin, end, ';', ':');
  if (stop == end) return;
  size_t semi = std::string_view::npos, colon = static_cast<size_t>(stop - begin);
  if (*stop == ';') {
    semi = colon;
    const char* found_colon = find_byte(stop + 1, end, ':');
    if (found_colon == end) return;
    colon = static_cast<size_t>(found_colon - begin);
  }
  std::string_view head = line.substr(0, colon);
  std::string_view raw_name = head.substr(0, semi);

  if (const int k = property_named(trimmed(raw_name)); k >= 0 && !found.values[static_cast<size_t>(k)])
    found.values[static_cast<size_t>(k)] = trimmed(line.substr(colon + 1));

  // The zone and attendee lookups match the name as written, untrimmed.
  if (semi != std::string_view::npos) {
    std::optional<std::string_view>* zone = ascii_iequals(raw_name, "DTSTART")         ? &found.start_zone
                                            : ascii_iequals(raw_name, "DTEND")         ? &found.end_zone
                                            : ascii_iequals(raw_name, "RECURRENCE-ID") ? &found.recurrence_zone
                                                                                       : nullptr;
    if (zone && !*zone) *zone = tzid_parameter(head.substr(semi + 1));
  }
  if (ascii_iequals(raw_name, "ATTENDEE")) attendee_lines.push_back(line);
}

}  // namespace

BlockProperties read_block_properties(std::string_view unfolded_block) {
  BlockProperties found;
  // The attendees are read once their number is known: one allocation for
  // the list instead of one per doubling. The lines of one thread's blocks
  // share one list, so it is allocated once too.
  thread_local std::vector<std::string_view> attendee_lines;
  attendee_lines.clear();
  int depth = 0;  // nesting of components other than VEVENT, as ics_strip_nested_components counts it
  for_each_line(unfolded_block, [&](std::string_view line) {
    if (line.starts_with("BEGIN:") && line != "BEGIN:VEVENT") {
      ++depth;
    } else if (line.starts_with("END:") && line != "END:VEVENT") {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      take_line(line, found, attendee_lines);
    }
    return true;
  });
  found.attendees.reserve(attendee_lines.size());
  for (std::string_view line : attendee_lines)
    if (!ics_read_attendee_into(line, found.attendees.emplace_back())) found.attendees.pop_back();
  return found;
}

}  // namespace zarp::calendar
