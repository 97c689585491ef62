/*
 * Reads and writes the user's part of an Outlook event body. For reading, the event fields are
 * checked, the block is located and cut out, and the rest of the body goes through the tokenizer
 * to become folded text. For writing, the HTML is put together again from slices of the original
 * around a new escaped description. The escaping and the reading are matched, so that line breaks
 * and double spaces inside a line come back. html_to_plain_text stands apart: it scans characters
 * without the tokenizer and so also takes HTML that the locator refuses.
 */
#include "zarp/calendar/meeting/outlook_body.h"

#include "zarp/base/utf8.h"
#include "zarp/calendar/text/html_tokenizer.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// Inserted text is not searched again. `from` must not be empty, or the position would never
// advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out += to;
    at = hit + from.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

bool is_html_space(char32_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The text of these elements is not part of what a reader sees, so fragment_text passes over it.
bool is_skipped_element(std::string_view name) { return name == "head" || name == "style" || name == "script"; }

// Plain text of an HTML fragment for reading: runs of white space become one
// space, br and the ends of block elements become line breaks.
std::string fragment_text(std::string_view html) {
  std::string out;
  int skip_depth = 0;
  // Lives across tokens: in "two  <script>x()</script>three" the space is held through the script
  // and written before "three".
  bool pending_space = false;
  const auto line_break = [&] {
    out += '\n';
    pending_space = false;
  };
  tokenize_html(html, [&](const HtmlToken& token) {
    switch (token.kind) {
      case HtmlTokenKind::StartTag:
        if (is_skipped_element(token.name)) ++skip_depth;
        else if (token.name == "br" && skip_depth == 0) line_break();
        break;
      case HtmlTokenKind::EndTag:
        // Held at zero so that a stray end tag cannot make the depth negative and upset the tests
        // against zero.
        if (is_skipped_element(token.name)) skip_depth = std::max(0, skip_depth - 1);
        else if (skip_depth == 0 &&
                 (token.name == "div" || token.name == "tr" || token.name == "li" || token.name == "p"))
          line_break();
        break;
      case HtmlTokenKind::Text: {
        if (skip_depth != 0) break;
        const std::string text = utf8_lossy(token.data);
        for (size_t i = 0; i < text.size();) {
          const auto d = decode_utf8_at(text, i);
          i += d.length;
          const bool space = is_html_space(d.code_point);
          if (!space) {
            // A held space is written only before further text on the same line, so lines neither
            // start nor end with folded white space.
            if (pending_space && !out.empty() && out.back() != '\n') out += ' ';
            // A no-break space is not folded. " &nbsp;", as escape_description writes it,
            // therefore reads back as two spaces.
            if (d.code_point == 0xA0) out += ' ';
            else append_utf8(out, d.code_point);
          }
          pending_space = space;
        }
        break;
      }
      default: break;
    }
    return true;
  });
  return std::string(trim_unicode_white_space(out));
}

// The order matters. "&" goes first, or the "&lt;" made from "<" would become "&amp;lt;". "\r\n"
// goes before "\r", or one line end would give two breaks. The <br> tags come after the angle
// brackets are escaped. Three spaces become " &nbsp; ".
std::string escape_description(std::string_view description) {
  std::string text(description);
  replace_all(text, "&", "&amp;");
  replace_all(text, "<", "&lt;");
  replace_all(text, ">", "&gt;");
  replace_all(text, "\"", "&quot;");
  replace_all(text, "'", "&#39;");
  replace_all(text, "\r\n", "\n");
  replace_all(text, "\r", "\n");
  replace_all(text, "\n", "<br>");
  replace_all(text, "  ", " &nbsp;");
  return text;
}

}  // namespace

// One sign is enough: a false flag does not outweigh an onlineMeeting object.
bool outlook_is_online_meeting(const Json& event) {
  if (!event.is_object()) return false;
  auto flag = event.find("isOnlineMeeting");
  if (flag != event.end() && flag->is_boolean() && flag->get<bool>()) return true;
  auto online = event.find("onlineMeeting");
  if (online != event.end() && !online->is_null()) return true;
  auto url = event.find("onlineMeetingUrl");
  return url != event.end() && url->is_string();
}

std::optional<std::string> outlook_html_body(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  auto body = event.find("body");
  if (body == event.end() || !body->is_object()) return std::nullopt;
  auto type = body->find("contentType");
  auto content = body->find("content");
  if (type == body->end() || !type->is_string() || ascii_lower(type->get<std::string>()) != "html") return std::nullopt;
  if (content == body->end() || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

std::string html_to_plain_text(std::string_view html) {
  std::string out;
  std::string tag;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
      tag.clear();
    } else if (c == '>' && in_tag) {
      in_tag = false;
      // Only a bare tag name matches, so "< br >" breaks the line but a br with attributes does
      // not.
      const std::string name = ascii_lower(trim_unicode_white_space(tag));
      if (name == "br" || name == "br/" || name == "/p" || name == "/div" || name == "/li") out += '\n';
    } else if (in_tag) {
      // Text after a "<" that is never closed collects here and is dropped.
      tag += c;
    } else {
      out += c;
    }
  }
  replace_all(out, "&nbsp;", " ");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&#39;", "'");
  replace_all(out, "&amp;", "&");  // last, so "&amp;lt;" stays "&lt;"
  return std::string(trim_unicode_white_space(out));
}

std::optional<std::string> outlook_meeting_body_text(const Json& event) {
  if (!outlook_is_online_meeting(event)) return std::nullopt;
  auto html = outlook_html_body(event);
  if (!html) return std::nullopt;
  auto block = locate_meeting_block(*html, event);
  if (!block.ok()) return std::nullopt;
  const std::string_view h = *html;
  // Both sides are joined before conversion, so white space and line breaks are folded across the
  // cut as in one text.
  std::string source(h.substr(block->bodyStart, block->blockStart - block->bodyStart));
  source += h.substr(block->blockEnd, block->bodyEnd - block->blockEnd);
  return fragment_text(source);
}

// `block` must come from locate_meeting_block on this same `html`, since its offsets are used as
// they are. Other content of the body is dropped, including text inside the enclosing elements but
// outside the block. The description div stands outside those elements, so the next write replaces
// it.
std::string outlook_meeting_body_html(std::string_view html, const MeetingBlock& block, std::string_view description) {
  const auto span = [&](size_t start, size_t end) { return html.substr(start, end - start); };
  std::string out(span(0, block.bodyStart));
  if (!description.empty()) {
    out += "<div>";
    out += escape_description(description);
    out += "</div>";
  }
  // Spans in the head are already copied with the prefix, and those inside the block come with it.
  // A comment between an enclosing tag and the block moves in front of the outermost such tag.
  for (const auto& [start, end] : block.keptSpans)
    if (start >= block.bodyStart && end <= block.blockStart) out += span(start, end);
  for (const auto& a : block.ancestors) out += span(a.outerStart, a.innerStart);
  out += span(block.blockStart, block.blockEnd);
  // Closing tags run from the innermost outwards, the reverse of the opening ones.
  for (auto it = block.ancestors.rbegin(); it != block.ancestors.rend(); ++it) out += span(it->innerEnd, it->outerEnd);
  for (const auto& [start, end] : block.keptSpans)
    if (start >= block.blockEnd && end <= block.bodyEnd) out += span(start, end);
  out += span(block.bodyEnd, html.size());
  return out;
}

}  // namespace zarp::calendar
