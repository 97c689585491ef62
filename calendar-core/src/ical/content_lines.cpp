#include "zarp/calendar/ical/content_lines.h"

#include "zarp/calendar/ical/byte_scan.h"
#include "zarp/calendar/ical/text_util.h"

#include "zarp/base/ascii.h"
#include "zarp/base/utf8.h"

#include <algorithm>
#include <cstring>

namespace zarp::calendar {

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    std::string_view line = lf == std::string_view::npos ? text.substr(pos) : text.substr(pos, lf - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return lines;
}

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

void upper_case_ascii(char* p, char* end) {
  for (; p < end; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

// Names are case-insensitive (RFC 5545, 3.1): the logical line at
// out[start, end) gets its property name, and the component name of a BEGIN
// or END line, in upper case, so that every lookup and marker search after
// unfolding compares names as they are written. Only a line that starts with
// a name (letters, digits, "-") followed by ";" or ":" is touched.
void upper_case_names(std::string& out, size_t start) {
  char* const begin = out.data() + start;
  char* const end = out.data() + out.size();
  char* p = begin;
  bool lower = false;
  for (; p < end && *p != ':' && *p != ';'; ++p) {
    if (!is_name_char(*p)) return;
    lower = lower || (*p >= 'a' && *p <= 'z');
  }
  if (p == end || p == begin) return;
  if (lower) upper_case_ascii(begin, p);
  const size_t name_size = static_cast<size_t>(p - begin);
  const bool marker = *p == ':' && ((name_size == 5 && std::memcmp(begin, "BEGIN", 5) == 0) ||
                                    (name_size == 3 && std::memcmp(begin, "END", 3) == 0));
  if (marker && std::all_of(p + 1, end, is_name_char)) upper_case_ascii(p + 1, end);
}

// Unfolds `text`, handing the output to `take(std::string&)` whenever a line
// break brings it to `piece_bytes` or more, and once at the end. `take` may
// move the text out; it is cleared afterwards.
template <typename Take>
void unfold(std::string_view text, size_t piece_bytes, Take&& take) {
  std::string out;
  out.reserve(std::min(text.size(), piece_bytes));
  // A piece ends right after a line break, which no ill-formed sequence can
  // span: replacing in each piece gives what replacing in the whole would.
  auto flush = [&] {
    if (out.empty()) return;
    if (!is_valid_utf8(out)) out = utf8_lossy(out);
    take(out);
    out.clear();
  };
  bool any_output = false;  // empty lines at the start vanish
  size_t line_start = 0;    // where the logical line being built begins in `out`
  const char* pos = text.data();
  const char* const end = pos + text.size();
  // One pass: CR LF and lone CR end a line as LF does.
  while (true) {
    const char* brk = find_either_byte(pos, end, '\r', '\n');
    std::string_view line(pos, static_cast<size_t>(brk - pos));
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      out.append(line.substr(1));
    } else {
      if (any_output) {
        upper_case_names(out, line_start);  // the line before is whole now
        out.push_back('\n');
        if (out.size() >= piece_bytes) flush();
      }
      line_start = out.size();
      out.append(line);
    }
    any_output = any_output || !out.empty();
    if (brk == end) break;
    pos = brk + 1;
    if (*brk == '\r' && pos < end && *pos == '\n') ++pos;
  }
  upper_case_names(out, line_start);
  flush();
}

}  // namespace

std::string ics_unfold_lines(std::string_view text) {
  std::string unfolded;
  unfold(text, std::string::npos, [&](std::string& whole) { unfolded = std::move(whole); });
  return unfolded;
}

void ics_unfold_in_pieces(std::string_view text, size_t piece_bytes,
                          const std::function<void(std::string_view)>& take) {
  unfold(text, piece_bytes, [&](std::string& piece) { take(piece); });
}

std::string ics_strip_nested_components(std::string_view block) {
  std::string out;
  int depth = 0;
  bool first = true;
  for_each_line(block, [&](std::string_view line) {
    bool keep = false;
    if (line.starts_with("BEGIN:") && line != "BEGIN:VEVENT") {
      ++depth;
    } else if (line.starts_with("END:") && line != "END:VEVENT") {
      if (depth > 0) --depth;
    } else {
      keep = depth == 0;
    }
    if (!keep) return true;
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
    return true;
  });
  return out;
}

std::optional<std::string> ics_property_value(std::string_view lines, std::string_view name) {
  std::optional<std::string> value;
  for_each_line(lines, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view head = line.substr(0, colon);
    std::string_view line_name = trim_space(head.substr(0, head.find(';')));
    if (!ascii_iequals(line_name, name)) return true;
    value = std::string(trim_space(line.substr(colon + 1)));
    return false;
  });
  return value;
}

namespace {

// Resolves two-character escapes in one left-to-right pass, so that the
// second character of a resolved pair never starts another escape
// ("\\n" is a backslash and "n", not a backslash and a line break).
std::string resolve_escapes(std::string_view raw, char escape, std::string_view (*meaning)(char)) {
  // Values are short: the escapes are stepped to by find_byte, not memchr.
  const auto next_escape = [&](size_t from) {
    const char* hit = find_byte(raw.data() + from, raw.data() + raw.size(), escape);
    return hit == raw.data() + raw.size() ? std::string_view::npos : static_cast<size_t>(hit - raw.data());
  };
  size_t first = next_escape(0);
  if (first == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  size_t copied = 0;  // raw[0, copied) is in `out`
  for (size_t i = first; i != std::string_view::npos; i = next_escape(i + 1)) {
    if (i + 1 >= raw.size()) break;
    std::string_view resolved = meaning(raw[i + 1]);
    if (resolved.empty()) continue;  // kept as written
    out.append(raw.substr(copied, i - copied));
    out.append(resolved);
    copied = i + 2;
    ++i;  // the pair's second character never starts another escape
  }
  out.append(raw.substr(copied));
  return out;
}

std::string_view text_escape(char c) {
  switch (c) {
    case 'n': return "\n";
    case ',': return ",";
    case ';': return ";";
    case '\\': return "\\";
    default: return {};
  }
}

std::string_view param_escape(char c) {
  switch (c) {
    case 'n': return "\n";
    case '\'': return "\"";
    case '^': return "^";
    default: return {};
  }
}

}  // namespace

std::string ics_unescape_text(std::string_view raw) { return resolve_escapes(raw, '\\', text_escape); }

std::optional<std::string> ics_text_property(std::string_view lines, std::string_view name) {
  auto raw = ics_property_value(lines, name);
  if (!raw) return std::nullopt;
  return ics_unescape_text(*raw);
}

std::optional<std::string> ics_property_tzid(std::string_view lines, std::string_view name) {
  std::optional<std::string> zone;
  for_each_line(lines, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view head = line.substr(0, colon);
    size_t semi = head.find(';');
    if (!ascii_iequals(head.substr(0, semi), name) || semi == std::string_view::npos) return true;
    for (std::string_view param : split_on(head.substr(semi + 1), ";")) {
      size_t eq = param.find('=');
      std::string_view param_name = param.substr(0, eq);
      if (eq == std::string_view::npos || !ascii_iequals(param_name, "TZID")) continue;
      std::string_view value = param.substr(eq + 1);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      zone = std::string(value);
      return false;
    }
    return true;
  });
  return zone;
}

void ics_param_raw_values(std::string_view head, std::span<const std::string_view> names,
                          std::span<std::optional<std::string_view>> values) {
  // ";NAME=" found without building it: each ';' followed by a name and '='.
  // Heads are short: each ';' and each value's end are stepped to by
  // find_byte, not memchr (`rest` ends where `head` does).
  const char* const end = head.data() + head.size();
  const auto offset_of = [end](std::string_view text, const char* hit) {
    return hit == end ? std::string_view::npos : static_cast<size_t>(hit - text.data());
  };
  size_t missing = names.size();
  for (const char* semi = find_byte(head.data(), end, ';'); missing > 0 && semi != end;
       semi = find_byte(semi + 1, end, ';')) {
    const std::string_view after(semi + 1, static_cast<size_t>(end - semi - 1));
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string_view name = names[k];
      if (values[k] || after.size() <= name.size() || after[name.size()] != '=' ||
          !ascii_iequals(after.substr(0, name.size()), name))
        continue;
      std::string_view rest = after.substr(name.size() + 1);
      if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        values[k] = rest.substr(0, offset_of(rest, find_byte(rest.data(), end, '"')));
      } else {
        values[k] = rest.substr(0, offset_of(rest, find_byte(rest.data(), end, ';')));
      }
      --missing;
      break;
    }
  }
}

std::string ics_unescape_param(std::string_view raw) { return resolve_escapes(raw, '^', param_escape); }

std::optional<std::string> ics_param_value(std::string_view head, std::string_view name) {
  std::optional<std::string_view> raw;
  ics_param_raw_values(head, std::span(&name, 1), std::span(&raw, 1));
  if (!raw) return std::nullopt;
  return ics_unescape_param(*raw);
}

std::string_view ics_line_name(std::string_view line) { return line.substr(0, find_first_ascii_of(line, ";:")); }

}  // namespace zarp::calendar
