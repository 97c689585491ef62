/*
 * Prepares text for iCalendar output: escapes property values, folds finished lines and detects
 * control characters. Joining copies a line's bytes unchanged, so values must be escaped before
 * they are put into a line, or a raw line break would split it.
 */
#include "zarp/calendar/ical/content_writer.h"

#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {

std::string ics_escape_text(std::string_view text) {
  // Backslashes go first: done last, the "\;" made from ";" would become "\\;". Dropping CR before
  // LF is replaced turns CR LF into a single "\n" escape.
  std::string out = replace_all(text, "\\", "\\\\");
  out = replace_all(out, "\r", "");
  out = replace_all(out, "\n", "\\n");
  out = replace_all(out, ";", "\\;");
  return replace_all(out, ",", "\\,");
}

namespace {

// Octets of the UTF-8 sequence that starts with `lead`; a stray byte is one.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string ics_join_lines(const std::vector<std::string>& lines) {
  std::string out;
  size_t total = 0;
  for (const auto& line : lines) total += line.size() + line.size() / 70 * 3 + 2;
  out.reserve(total);
  for (const auto& line : lines) {
    size_t on_line = 0;
    for (size_t i = 0; i < line.size();) {
      size_t len = sequence_length(static_cast<unsigned char>(line[i]));
      // Keep a sequence whole only when its continuation bytes are really there.
      size_t k = 1;
      while (k < len && i + k < line.size() && (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80) ++k;
      // A lead byte announcing three octets but followed by a letter counts as one octet, so the
      // letter is measured separately.
      len = k;
      if (on_line + len > kIcsLineOctets) {
        out.append("\r\n ");
        // The space that opens a continuation line counts towards its limit.
        on_line = 1;
      }
      out.append(line, i, len);
      on_line += len;
      i += len;
    }
    out.append("\r\n");
  }
  return out;
}

bool has_line_breaking_control(std::string_view text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  }
  return false;
}

}  // namespace zarp::calendar
