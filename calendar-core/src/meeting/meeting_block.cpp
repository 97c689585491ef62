/*
 * Finds the byte range of the meeting block in one tokenizer pass over the HTML, then works on the
 * recorded elements alone. The pass keeps a stack of open elements and insists on strict nesting,
 * so that element ranges are exact and can be cut out whole. The anchors give a span to enclose; a
 * pair of separator lines around it makes the block, or failing that an element with the text
 * marker class. Last comes a climb from the block to the body, which collects the enclosing
 * elements. Each refusal returns the same error and no partial block.
 */
#include "zarp/calendar/meeting/meeting_block.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "zarp/base/utf8.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/text/html_tokenizer.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// Stands for "no element" and "no offset". Being the largest size_t, it also lets std::min below
// replace it with the first real anchor start.
constexpr size_t kNone = static_cast<size_t>(-1);
constexpr size_t kSeparatorMinChars = 20;
constexpr std::string_view kMarkerClassPrefix = "me-email-";
constexpr std::string_view kTextMarkerClass = "me-email-text";

constexpr std::array<std::string_view, 14> kVoidElements = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                            "input", "link", "meta", "param", "source", "track", "wbr"};

// Void elements have no end tag, so they must stay off the open stack: a pushed br would make the
// next end tag a mismatch.
bool is_void_element(std::string_view name) {
  return std::find(kVoidElements.begin(), kVoidElements.end(), name) != kVoidElements.end();
}

// One record for each start tag, in document order. Parents are indices, not pointers, because the
// vector moves its elements as it grows.
struct Element {
  std::string name;
  size_t parent = kNone;
  size_t outer_start = 0, inner_start = 0, inner_end = 0, outer_end = 0;
  // Text below the element, as running totals taken when it opened: the
  // element's own counts are the differences when it closes. This keeps text
  // handling O(1) per character however deep the nesting.
  size_t text_at_open = 0;
  size_t other_at_open = 0;  // characters other than "_" and "."
  size_t text_count = 0;
  bool only_underscores_and_dots = true;
  bool join_match = false;
  // Widens the span the block must enclose. A marker class is enough for that, but the block also
  // needs one anchor with join_match.
  bool anchor = false;
  bool text_marker = false;
};

struct Candidate {
  size_t start, end, parent;
};

Failure unsafe() { return fail(std::string(errors::kMeetingBodyUnsafe)); }

// The class attribute split at HTML white space. One "x_" is taken off each name, so
// "x_me-email-text" gives "me-email-text", while "x_x_me-email-text" keeps one prefix and matches
// no marker.
std::vector<std::string> class_names(std::string_view attribute) {
  std::vector<std::string> names;
  const std::string text = utf8_lossy(attribute);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r' || text[i] == ' '))
      ++i;
    size_t j = i;
    while (j < text.size() &&
           !(text[j] == '\t' || text[j] == '\n' || text[j] == '\f' || text[j] == '\r' || text[j] == ' '))
      ++j;
    if (j > i) {
      std::string piece = text.substr(i, j - i);
      // Outlook prefixes classes of quoted mail with "x_".
      if (piece.size() >= 2 && piece.starts_with("x_")) piece.erase(0, 2);
      names.push_back(std::move(piece));
    }
    i = j;
  }
  return names;
}

// A text joinUrl decides alone: when it is no Teams link the result is nothing, and
// onlineMeetingUrl is not tried.
std::optional<Url> event_join_link(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  auto online = event.find("onlineMeeting");
  if (online != event.end() && online->is_object()) {
    auto join = online->find("joinUrl");
    if (join != online->end() && join->is_string()) return teams_meeting_link(join->get<std::string>());
  }
  auto url = event.find("onlineMeetingUrl");
  if (url != event.end() && url->is_string()) return teams_meeting_link(url->get<std::string>());
  return std::nullopt;
}

// Counts come from the whole subtree and leave out white space, so a line wrapped in a span inside
// the p still qualifies. 19 underscores are too few, and one other character disqualifies any
// length.
bool is_separator(const Element& e) {
  return (e.name == "p" || e.name == "div") && e.text_count >= kSeparatorMinChars && e.only_underscores_and_dots;
}

}  // namespace

Result<MeetingBlock> locate_meeting_block(std::string_view html, const Json& event) {
  if (html.size() > kMeetingHtmlMaxBytes) return unsafe();
  const std::optional<Url> join_link = event_join_link(event);
  const std::optional<std::string> join_href = join_link ? std::optional(join_link->href()) : std::nullopt;

  std::vector<Element> elements;
  std::vector<size_t> open;
  std::vector<std::pair<size_t, size_t>> comments;
  size_t text_total = 0, other_total = 0;
  bool failed = false;

  tokenize_html(html, [&](const HtmlToken& token) {
    switch (token.kind) {
      case HtmlTokenKind::StartTag: {
        // Checked before the element is known to be void, so with 128 elements open even a br is
        // refused.
        if (elements.size() >= kMeetingMaxElements || open.size() >= kMeetingMaxOpenElements ||
            !is_valid_utf8(token.name)) {
          failed = true;
          return false;
        }
        Element e;
        e.name = token.name;
        e.parent = open.empty() ? kNone : open.back();
        e.outer_start = token.start;
        // An element that never gets an end tag, void or self-closing, keeps this empty inner
        // range and ends with its start tag.
        e.inner_start = e.inner_end = e.outer_end = token.end;
        e.text_at_open = text_total;
        e.other_at_open = other_total;
        std::vector<std::string> classes;
        if (const auto* cls = token.attribute("class")) classes = class_names(cls->value);
        if (e.name == "a") {
          if (const auto* href = token.attribute("href")) {
            // Compares parsed addresses, not the attribute text. Without a join link in the event,
            // any Teams link matches.
            if (auto link = teams_meeting_link(utf8_lossy(href->value)))
              e.join_match = !join_href || link->href() == *join_href;
          }
          e.anchor = e.join_match || std::any_of(classes.begin(), classes.end(), [](const std::string& c) {
                       return c.size() >= kMarkerClassPrefix.size() && c.starts_with(kMarkerClassPrefix);
                     });
        }
        e.text_marker = std::find(classes.begin(), classes.end(), kTextMarkerClass) != classes.end();
        const bool push = !is_void_element(e.name) && !token.self_closing;
        elements.push_back(std::move(e));
        if (push) open.push_back(elements.size() - 1);
        return true;
      }
      case HtmlTokenKind::EndTag: {
        if (is_void_element(token.name)) return true;
        // An end tag must close the innermost open element. Guessing at omitted or crossed tags
        // could yield ranges that cut an element in half.
        if (open.empty() || elements[open.back()].name != token.name) {
          failed = true;
          return false;
        }
        // Refers into `elements`, not into `open`, so it stays valid after the pop.
        Element& e = elements[open.back()];
        open.pop_back();
        e.inner_end = token.start;
        e.outer_end = token.end;
        // Opened at a running total of 30 and closed at 110, the element holds 80 characters.
        e.text_count = text_total - e.text_at_open;
        e.only_underscores_and_dots = other_total == e.other_at_open;
        return true;
      }
      case HtmlTokenKind::Text: {
        const std::string text = utf8_lossy(token.data);
        for (size_t i = 0; i < text.size();) {
          const auto d = decode_utf8_at(text, i);
          i += d.length;
          if (is_unicode_white_space(d.code_point)) continue;
          ++text_total;
          if (d.code_point != '_' && d.code_point != '.') ++other_total;
        }
        return true;
      }
      case HtmlTokenKind::Comment: comments.emplace_back(token.start, token.end); return true;
      case HtmlTokenKind::Doctype: return true;
      case HtmlTokenKind::Error: failed = true; return false;
    }
    return true;
  });
  // An element still open has no end offset, so its recorded range cannot be used.
  if (failed || !open.empty()) return unsafe();

  // Body range.
  MeetingBlock block;
  size_t body = kNone;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name != "body") continue;
    if (body != kNone) return unsafe();
    body = i;
  }
  block.bodyStart = body == kNone ? 0 : elements[body].inner_start;
  block.bodyEnd = body == kNone ? html.size() : elements[body].inner_end;
  const auto in_body = [&](size_t start, size_t end) { return start >= block.bodyStart && end <= block.bodyEnd; };

  // Anchors: the links of the block.
  size_t first = kNone, last = 0;
  bool any_join = false;
  for (const auto& e : elements) {
    if (!e.anchor || !in_body(e.outer_start, e.outer_end)) continue;
    // The span runs from the earliest anchor start to the latest anchor end, so all the block's
    // links fall between the separators.
    first = std::min(first, e.outer_start);
    last = std::max(last, e.outer_end);
    any_join = any_join || e.join_match;
  }
  if (first == kNone || !any_join) return unsafe();

  // Separator lines around the anchors, among siblings.
  struct Bounds {
    size_t before = kNone;  // separator ending at or before the first anchor, latest start
    size_t after = kNone;   // separator starting at or after the last anchor, earliest end
  };
  std::unordered_map<size_t, Bounds> groups;
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (!is_separator(e)) continue;
    // Grouping by parent pairs only siblings. A block cut from one sibling to another holds
    // complete elements, so its tags balance.
    Bounds& g = groups[e.parent];
    // Takes the separator nearest to the anchors on each side, so that a line further out in the
    // user's own text is not drawn in.
    if (e.outer_end <= first && (g.before == kNone || e.outer_start > elements[g.before].outer_start)) g.before = i;
    if (e.outer_start >= last && (g.after == kNone || e.outer_end < elements[g.after].outer_end)) g.after = i;
  }
  std::vector<Candidate> candidates;
  for (const auto& [parent, g] : groups)
    if (g.before != kNone && g.after != kNone)
      candidates.push_back({elements[g.before].outer_start, elements[g.after].outer_end, parent});
  // The marker element serves only when no separator pair exists, and it must enclose all the
  // anchors, not just the join link.
  if (candidates.empty()) {
    for (const auto& e : elements)
      if (e.text_marker && e.outer_start <= first && e.outer_end >= last)
        candidates.push_back({e.outer_start, e.outer_end, e.parent});
  }
  if (candidates.empty()) return unsafe();
  // Shortest first; among equal lengths the earliest start, so that the
  // answer does not depend on the hash map's order.
  const Candidate chosen = *std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.end - a.start != b.end - b.start) return a.end - a.start < b.end - b.start;
    return a.start < b.start;
  });
  // Anchors were filtered by the body range but separators and marker elements were not, so the
  // choice is tested here.
  if (!in_body(chosen.start, chosen.end)) return unsafe();
  block.blockStart = chosen.start;
  block.blockEnd = chosen.end;

  // Enclosing elements up to the body.
  for (size_t cur = chosen.parent;;) {
    // The climb ran past the top level. That is right when there is no body element; otherwise the
    // block does not descend from the body.
    if (cur == kNone) {
      if (body != kNone) return unsafe();
      break;
    }
    if (cur == body) break;
    const Element& e = elements[cur];
    if (e.inner_start > chosen.start || e.inner_end < chosen.end) return unsafe();
    block.ancestors.push_back({e.outer_start, e.inner_start, e.inner_end, e.outer_end});
    cur = e.parent;
  }
  // Collected from the inside out, while the writer needs the outermost first.
  std::reverse(block.ancestors.begin(), block.ancestors.end());

  // Spans in the head and inside the block are listed too; the writer picks by position. The
  // styles are appended after the comments, hence the sort by start.
  block.keptSpans = std::move(comments);
  for (const auto& e : elements)
    if (e.name == "style") block.keptSpans.emplace_back(e.outer_start, e.outer_end);
  std::sort(block.keptSpans.begin(), block.keptSpans.end());
  return block;
}

}  // namespace zarp::calendar
