/*
 * Turns one stored note body into Markdown in stages, each feeding the next: inflate, walk nested
 * protobuf fields to the note message, cut the text into lines of formatted spans, then write
 * those lines out. Formatting comes as runs that each cover a number of UTF-16 units, so the text
 * is widened to UTF-16 for slicing and every slice is narrowed back to UTF-8. Paragraph properties
 * travel on the same runs and reach a line only when its end is known. The final pass adds
 * prefixes and code fences and squeezes blank lines. No state outlives a call.
 */
#include "zarp/apple_notes/note_markdown.h"

#include <zlib.h>

#include "zarp/apple_notes/proto_fields.h"
#include "zarp/base/utf8.h"

namespace zarp::apple_notes {

namespace {

constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";  // U+FFFC
constexpr std::string_view kFence = "```";

// Valid UTF-8 to UTF-16 code units.
std::u16string to_utf16(std::string_view text) {
  // Run lengths index into this result, so a character beyond U+FFFF must take two units: U+1F600
  // leaves 0xF600 after the subtraction and becomes D83D DE00. The lead byte alone decides the
  // sequence length, hence the need for valid input.
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 units back to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view units) {
  // A run boundary that falls inside a surrogate pair leaves one half in each slice, and each half
  // then becomes its own U+FFFD.
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of
      // i skips the low half just consumed.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// The defaults describe plain body text: style -1 gets no prefix, and a run without a style
// message keeps it.
struct TextRun {
  std::uint64_t length = 0;
  std::int64_t style = -1;
  std::int64_t indent = 0;
  Checklist checklist = Checklist::none;
  bool quote = false;
  int emphasis = 0;
  bool strikethrough = false;
  std::optional<std::string> link;
  std::optional<std::pair<std::string, std::string>> attachment;  // identifier, type identifier
};

std::string utf8_or_empty(std::optional<std::string_view> bytes) {
  return bytes && is_valid_utf8(*bytes) ? std::string(*bytes) : std::string();
}

TextRun read_run(std::string_view message) {
  TextRun run;
  if (auto length = proto_varint_field(message, 1)) {
    // Values with the top bit set read as negative and count as zero length. This also keeps the
    // later sum of position and length from wrapping.
    const auto signed_length = static_cast<std::int64_t>(*length);
    run.length = signed_length < 0 ? 0 : static_cast<std::uint64_t>(signed_length);
  }
  if (auto style = proto_message_field(message, 2)) {
    if (auto type = proto_varint_field(*style, 1)) run.style = static_cast<std::int64_t>(*type);
    if (auto indent = proto_varint_field(*style, 4)) run.indent = static_cast<std::int64_t>(*indent);
    // The mere presence of the item message makes an open checklist entry; a nonzero field 2 in it
    // makes it done.
    if (auto item = proto_message_field(*style, 5)) {
      auto done = proto_varint_field(*item, 2);
      run.checklist = done && *done != 0 ? Checklist::done : Checklist::open;
    }
    if (auto quote = proto_varint_field(*style, 8)) run.quote = *quote != 0;
  }
  if (auto emphasis = proto_varint_field(message, 5); emphasis && *emphasis >= 1 && *emphasis <= 3)
    run.emphasis = static_cast<int>(*emphasis);
  if (auto strike = proto_varint_field(message, 7)) run.strikethrough = *strike != 0;
  if (auto link = proto_message_field(message, 9); link && is_valid_utf8(*link)) run.link = std::string(*link);
  // An unreadable identifier becomes an empty string but the attachment stays set, so the renderer
  // is still called and decides what to show.
  if (auto attachment = proto_message_field(message, 12))
    run.attachment = std::pair(utf8_or_empty(proto_message_field(*attachment, 1)),
                               utf8_or_empty(proto_message_field(*attachment, 2)));
  return run;
}

void take_style(NoteLine& line, const TextRun& run) {
  line.style = run.style;
  line.indent = run.indent;
  line.checklist = run.checklist;
  line.quote = run.quote;
}

std::string without_replacement(std::string_view piece) {
  std::string out;
  // Stepping byte by byte is sound because in valid UTF-8 these three bytes can't match across a
  // character boundary.
  for (std::size_t i = 0; i < piece.size();) {
    if (piece.substr(i).starts_with(kObjectReplacement)) {
      i += kObjectReplacement.size();
      continue;
    }
    out += piece[i++];
  }
  return out;
}

bool same_format(const InlineSpan& a, const InlineSpan& b) {
  return a.link == b.link && a.emphasis == b.emphasis && a.strikethrough == b.strikethrough;
}

std::string format_span(const InlineSpan& span) {
  const std::string trimmed = trim_unicode_space(span.text);
  // Blank text gets no markers, since Markdown would show them literally around spaces. Images and
  // table rows are recognised only by how the text opens, so these two prefixes must agree with
  // what attachments are written as.
  if (trimmed.empty() || span.text.starts_with("![](") || span.text.starts_with("| ")) return span.text;
  // The blanks around the text stay outside the markers.
  const std::size_t lead = span.text.find(trimmed);
  const std::string leading = span.text.substr(0, lead);
  const std::string trailing = span.text.substr(lead + trimmed.size());
  std::string core = trimmed;
  // Markers nest from the inside out: strikethrough, emphasis, link. A bold, struck " hi " becomes
  // " **~~hi~~** ". A link with another scheme is dropped and its text kept.
  if (span.strikethrough) core = "~~" + core + "~~";
  if (span.emphasis == 1) core = "**" + core + "**";
  else if (span.emphasis == 2) core = "*" + core + "*";
  else if (span.emphasis == 3) core = "***" + core + "***";
  if (span.link &&
      (span.link->starts_with("http://") || span.link->starts_with("https://") || span.link->starts_with("mailto:")))
    core = "[" + core + "](" + *span.link + ")";
  return leading + core + trailing;
}

std::string raw_text(const NoteLine& line) {
  std::string out;
  for (const auto& span : line.spans) out += span.text;
  return out;
}

std::string line_prefix(const NoteLine& line) {
  // Two blanks per level, at most eight levels: indent 3 gives six blanks, and a negative or huge
  // stored value can't produce a bad length. Headings ignore it.
  const std::string indent(static_cast<std::size_t>(std::clamp<std::int64_t>(line.indent, 0, 8)) * 2, ' ');
  switch (line.style) {
    case 0: return "# ";
    case 1: return "## ";
    case 2: return "### ";
    case 100:
    case 101: return indent + "- ";
    case 102: return indent + "1. ";
    case 103: return indent + (line.checklist == Checklist::done ? "- [x] " : "- [ ] ");
    default: return "";
  }
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace

std::string attachment_text(const RenderedAttachment& rendered) {
  switch (rendered.kind) {
    case RenderedAttachment::Kind::image: return "![](" + rendered.content + ")";
    case RenderedAttachment::Kind::placeholder: return "[" + rendered.content + "]";
    case RenderedAttachment::Kind::inline_text:
    case RenderedAttachment::Kind::table: return rendered.content;
  }
  return rendered.content;
}

Result<std::string> gunzip_note_data(std::string_view body) {
  // The two-byte gzip signature decides; a shorter or different body is passed through without any
  // check of its contents.
  if (body.size() < 2 || static_cast<unsigned char>(body[0]) != 0x1F || static_cast<unsigned char>(body[1]) != 0x8B)
    return std::string(body);
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper, not zlib's.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail(std::string(errors::kInflateFailed) + "init");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buffer[65536];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // The subtraction can't go below zero, because the loop ends as soon as the limit is reached.
    // Reaching it cuts the output short without reporting a failure.
    out.append(buffer, std::min(produced, kMaxInflatedBytes - out.size()));
    if (out.size() >= kMaxInflatedBytes || rc == Z_STREAM_END) break;
    // Input that stops before the gzip trailer first yields Z_OK, then Z_BUF_ERROR once no
    // progress is possible, which is reported as an unexpected end.
    if (rc != Z_OK) {
      std::string text = stream.msg ? stream.msg : rc == Z_BUF_ERROR ? "unexpected end of file" : zError(rc);
      inflateEnd(&stream);
      return fail(std::string(errors::kInflateFailed) + text);
    }
  }
  inflateEnd(&stream);
  return out;
}

std::vector<NoteLine> render_note_lines(std::string_view note, const AttachmentRenderer& render) {
  const std::string text = utf8_or_empty(proto_message_field(note, 2));
  const std::u16string units = to_utf16(text);
  std::vector<TextRun> runs;
  std::uint64_t covered = 0;
  for (auto message : proto_repeated_field(note, 5)) {
    runs.push_back(read_run(message));
    covered += runs.back().length;
  }
  // Text past the last run would otherwise be lost, so a plain run covers it. It must be added
  // before the loop below, which keeps pointers into this vector.
  if (covered < units.size()) {
    TextRun rest;
    rest.length = units.size() - covered;
    runs.push_back(rest);
  }

  std::vector<NoteLine> lines;
  NoteLine current;
  const TextRun* last_style = nullptr;
  std::size_t position = 0;
  for (const auto& run : runs) {
    // Runs may claim more than the text holds; the end is capped, and any further runs become
    // empty slices.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(position + run.length, units.size()));
    const std::string slice = from_utf16(std::u16string_view(units).substr(position, end - position));
    position = end;
    std::size_t start = 0;
    // Every pass after the first means a newline was crossed. Runs "Hel", "lo\nWo", "rld" give
    // "Hello" with the second run's style and "World" with the third's.
    for (bool first = true;; first = false) {
      const std::size_t newline = slice.find('\n', start);
      const std::string_view piece =
          std::string_view(slice).substr(start, newline == std::string::npos ? std::string::npos : newline - start);
      if (!first) {
        // The line closed by this newline takes the style of the run that holds the newline.
        take_style(current, run);
        lines.push_back(std::move(current));
        current = NoteLine{};
        last_style = nullptr;
      }
      if (!piece.empty()) {
        InlineSpan span{run.link, run.emphasis, run.strikethrough, {}};
        // The renderer is called only when the piece is exactly one U+FFFC. In any other piece the
        // replacement characters are removed.
        if (run.attachment && piece == kObjectReplacement)
          span.text = attachment_text(render(run.attachment->first, run.attachment->second));
        else span.text = without_replacement(piece);
        current.spans.push_back(std::move(span));
        last_style = &run;
      }
      if (newline == std::string::npos) break;
      start = newline + 1;
    }
  }
  // A final line without a newline takes the style of the last run that added text to it. Text
  // ending in a newline adds no extra empty line.
  if (!current.spans.empty()) {
    if (last_style) take_style(current, *last_style);
    lines.push_back(std::move(current));
  }
  return lines;
}

std::string render_spans(const std::vector<InlineSpan>& spans) {
  std::vector<InlineSpan> merged;
  for (const auto& span : spans) {
    // Joining equal neighbours first gives "**ab**" where separate formatting would give
    // "**a****b**".
    if (!merged.empty() && same_format(merged.back(), span)) merged.back().text += span.text;
    else merged.push_back(span);
  }
  std::string out;
  for (const auto& span : merged) out += format_span(span);
  return out;
}

Result<std::string> note_body_to_markdown(std::string_view body, std::string_view title,
                                          const AttachmentRenderer& render) {
  const std::string data = ZARP_TRY(gunzip_note_data(body));
  auto document = proto_message_field(data, 2);
  if (!document) return fail(errors::kNoDocument);
  auto note = proto_message_field(*document, 3);
  if (!note) return fail(errors::kNoNote);
  // Only text that is present and invalid fails; a note without a text field converts to an empty
  // string.
  if (auto text = proto_message_field(*note, 2); text && !is_valid_utf8(*text)) return fail(errors::kBadText);
  std::vector<NoteLine> lines = render_note_lines(*note, render);

  std::vector<std::string> emitted;
  const std::string wanted_title = trim_unicode_space(title);
  bool in_code = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NoteLine& line = lines[i];
    // The comparison uses text without markers, so a bold first line still matches the title. Only
    // the first line is ever dropped.
    if (i == 0 && !wanted_title.empty() && trim_unicode_space(raw_text(line)) == wanted_title) continue;
    // A fence is written wherever style 4 begins or ends, before the line itself, so consecutive
    // code lines share one block.
    if ((line.style == 4) != in_code) {
      emitted.emplace_back(kFence);
      in_code = !in_code;
    }
    if (line.style == 4) {
      emitted.push_back(raw_text(line));
      continue;
    }
    const std::string content = render_spans(line.spans);
    const std::string prefix = line_prefix(line);
    // An empty heading becomes a blank line, whereas an empty list item keeps its marker.
    if (content.empty() && trim_unicode_space(prefix).starts_with("#")) {
      emitted.emplace_back();
      continue;
    }
    emitted.push_back((line.quote ? "> " : "") + prefix + content);
  }
  if (in_code) emitted.emplace_back(kFence);

  std::vector<std::string> kept;
  for (auto& line : emitted) {
    // Blank lines are stored as empty strings, so testing the last entry is enough to allow one in
    // a row and none at the start. Blank lines inside code blocks are squeezed too.
    if (!is_blank(line)) kept.push_back(std::move(line));
    else if (!kept.empty() && !kept.back().empty()) kept.emplace_back();
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "\n" : "") + kept[i];
  return out;
}

}  // namespace zarp::apple_notes
