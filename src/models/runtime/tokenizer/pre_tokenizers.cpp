/*
 * Cuts normalized text into the pieces that the model then tokenizes one by one. Each splitting
 * step works in three stages: a function finds the delimiters of a piece, spans_of turns them into
 * spans that cover the piece, and join_spans drops, keeps or merges these as the Behavior says.
 * Metaspace first rewrites spaces to a visible mark and then uses the same stages. Steps take and
 * return a list of pieces, so a Sequence can cut further what an earlier step has cut. The
 * at_start flag travels with the pieces to tell which one begins the input.
 */
#include "tokenizer_parts.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/text/regex.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::model_runtime {
namespace {

using calendar::Regex;

// What becomes of the delimiters. "a-b--c" cut at "-" gives a b c when removed, a- b- - c when
// merged with the previous, a -b - -c when merged with the next, and a - b -- c when contiguous.
enum class Behavior { removed, isolated, merged_with_previous, merged_with_next, contiguous };

// A text cut into consecutive spans, each a delimiter (match) or not.
struct Span {
  // Byte offsets into the piece's text, end exclusive.
  size_t begin, end;
  bool delimiter;
};

// The spans of one piece joined as the behaviour says; empty pieces vanish.
std::vector<Piece> join_spans(const Piece& piece, const std::vector<Span>& spans, Behavior behavior) {
  // Ranges rather than strings, so that a merge only has to move an end; spans must therefore come
  // in order and without gaps.
  std::vector<std::pair<size_t, size_t>> out;
  bool previous_delimiter = false;
  for (const auto& span : spans) {
    bool merge = false;
    switch (behavior) {
      case Behavior::removed:
        if (span.delimiter) continue;
        break;
      case Behavior::isolated: break;
      // A delimiter joins the piece before it, unless that is a delimiter too.
      case Behavior::merged_with_previous: merge = span.delimiter && !previous_delimiter; break;
      // A delimiter joins the piece after it, unless that is a delimiter too.
      case Behavior::merged_with_next: merge = !span.delimiter && previous_delimiter; break;
      case Behavior::contiguous: merge = span.delimiter && previous_delimiter; break;
    }
    // A delimiter at the very start has nothing to join and becomes a piece of its own: "-a"
    // merged with the previous gives "-" and "a".
    if (merge && !out.empty()) out.back().second = span.end;
    else out.push_back({span.begin, span.end});
    previous_delimiter = span.delimiter;
  }
  std::vector<Piece> pieces;
  // Only a part at offset 0 can still begin the input. If a leading delimiter was removed, no part
  // keeps the flag.
  for (const auto& [begin, end] : out)
    if (end > begin) pieces.push_back(Piece{piece.text.substr(begin, end - begin), piece.at_start && begin == 0});
  return pieces;
}

// Expects the delimiters in order and not overlapping. "a-b" gives [0, 1), [1, 2) as delimiter and
// [2, 3); invert swaps the marks, so that the matches are the text and the gaps the delimiters.
std::vector<Span> spans_of(std::string_view text, const std::vector<std::pair<size_t, size_t>>& delimiters,
                           bool invert) {
  std::vector<Span> spans;
  size_t at = 0;
  for (const auto& [begin, end] : delimiters) {
    if (begin > at) spans.push_back({at, begin, invert});
    // An empty match adds no span but still cuts the text at its place, since at moves there.
    if (end > begin) spans.push_back({begin, end, !invert});
    at = end;
  }
  if (at < text.size()) spans.push_back({at, text.size(), invert});
  return spans;
}

std::vector<std::pair<size_t, size_t>> regex_delimiters(const Regex& re, std::string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const auto& match : re.find_all(text)) out.push_back({match.whole.begin, match.whole.end});
  return out;
}

std::vector<std::pair<size_t, size_t>> literal_delimiters(std::string_view needle, std::string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  // An empty needle would be found at the same place for ever.
  if (needle.empty()) return out;
  // The search goes on behind each match, so "--" is found once in "---".
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    out.push_back({at, at + needle.size()});
  return out;
}

// Each white space character is a delimiter of its own, so a run of three gives three.
std::vector<std::pair<size_t, size_t>> white_space_delimiters(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t pos = 0; pos < text.size();) {
    const auto d = calendar::decode_utf8_at(text, pos);
    if (calendar::is_unicode_white_space(d.code_point)) out.push_back({pos, pos + d.length});
    pos += d.length;
  }
  return out;
}

using Delimiters = std::function<std::vector<std::pair<size_t, size_t>>(std::string_view)>;

// Cuts each piece by itself, so no match reaches across a cut made by an earlier step. Order is
// kept.
PreTokenizer splitter(Delimiters delimiters, Behavior behavior, bool invert) {
  return [delimiters = std::move(delimiters), behavior, invert](std::vector<Piece> pieces) {
    std::vector<Piece> out;
    for (const auto& piece : pieces)
      for (auto& part : join_spans(piece, spans_of(piece.text, delimiters(piece.text), invert), behavior))
        out.push_back(std::move(part));
    return out;
  };
}

Result<Behavior> behavior_of(const std::string& name) {
  if (name == "Removed") return Behavior::removed;
  if (name == "Isolated") return Behavior::isolated;
  if (name == "MergedWithPrevious") return Behavior::merged_with_previous;
  if (name == "MergedWithNext") return Behavior::merged_with_next;
  if (name == "Contiguous") return Behavior::contiguous;
  return fail(std::string(tokenizer_errors::kBadDescription) + "split behavior " + name);
}

Result<PreTokenizer> metaspace(const Json& config) {
  const std::string replacement = ZARP_TRY(get_or<std::string>(config, "replacement", "\u2581"));
  // Newer descriptions name a scheme; older ones say whether to add a prefix space.
  std::string scheme = ZARP_TRY(get_or<std::string>(config, "prepend_scheme", ""));
  // The flag gives "always" when true and "never" when false; without the flag it counts as true.
  if (scheme.empty()) scheme = ZARP_TRY(get_or<bool>(config, "add_prefix_space", true)) ? "always" : "never";
  if (scheme != "always" && scheme != "first" && scheme != "never")
    return fail(std::string(tokenizer_errors::kBadDescription) + "Metaspace prepend_scheme " + scheme);
  const bool split = ZARP_TRY(get_or<bool>(config, "split", true));
  return PreTokenizer([replacement, scheme, split](std::vector<Piece> pieces) {
    std::vector<Piece> out;
    for (auto& piece : pieces) {
      std::string text;
      // Going byte by byte is fine in UTF-8, as a space byte never occurs inside a longer
      // character. Tabs and other white space stay as they are.
      for (char c : piece.text) {
        if (c == ' ') text += replacement;
        else text += c;
      }
      const bool prepend = scheme == "always" || (scheme == "first" && piece.at_start);
      // Text that already starts with the mark gets no second one, so "the" and " the" end up the
      // same.
      if (prepend && !text.starts_with(replacement)) text = replacement + text;
      Piece replaced{std::move(text), piece.at_start};
      if (!split) {
        out.push_back(std::move(replaced));
        continue;
      }
      // Each mark opens a new piece: "▁the▁cat" gives "▁the" and "▁cat". Of two marks in a row the
      // first stands alone.
      auto parts = join_spans(replaced, spans_of(replaced.text, literal_delimiters(replacement, replaced.text), false),
                              Behavior::merged_with_next);
      for (auto& part : parts) out.push_back(std::move(part));
    }
    return out;
  });
}

}  // namespace

// Compiles patterns and checks settings now, so that the returned step has no failure to report.
Result<PreTokenizer> pre_tokenizer_from_json(const Json& config) {
  const std::string* type = find_text_member(config, "type");
  if (type == nullptr) return unsupported_part("pre-tokenizer", config);
  if (*type == "Sequence") {
    const Json* members = find_member(config, "pretokenizers");
    if (!members || !members->is_array()) return fail(std::string(tokenizer_errors::kBadDescription) + "Sequence");
    std::vector<PreTokenizer> steps;
    for (const Json& member : *members) steps.push_back(ZARP_TRY(pre_tokenizer_from_json(member)));
    return PreTokenizer([steps = std::move(steps)](std::vector<Piece> pieces) {
      // Each step takes over the list and hands back a new one, so the order in the description
      // matters.
      for (const auto& step : steps) pieces = step(std::move(pieces));
      return pieces;
    });
  }
  if (*type == "Metaspace") return metaspace(config);
  if (*type == "WhitespaceSplit") return splitter(white_space_delimiters, Behavior::removed, false);
  if (*type == "Whitespace") {
    // The pattern describes what to keep, a run of word characters or a run of punctuation. Hence
    // the inverted split: the gaps are the delimiters and are removed, and "it's ok" gives it ' s
    // ok.
    auto words = Regex::compile(R"(\w+|[^\w\s]+)");
    if (!words.ok()) return fail(words.error());
    return splitter([re = std::move(words).value()](std::string_view text) { return regex_delimiters(re, text); },
                    Behavior::removed, true);
  }
  if (*type == "Split") {
    const Behavior behavior = ZARP_TRY(behavior_of(ZARP_TRY(get_string(config, "behavior"))));
    const bool invert = ZARP_TRY(get_or<bool>(config, "invert", false));
    const Json* pattern = find_member(config, "pattern");
    if (pattern && pattern->is_object()) {
      // A literal is searched for as it stands, so characters with a meaning in patterns need no
      // escaping here.
      if (const std::string* literal = find_text_member(*pattern, "String"))
        return splitter([needle = *literal](std::string_view text) { return literal_delimiters(needle, text); },
                        behavior, invert);
      if (const std::string* regex = find_text_member(*pattern, "Regex")) {
        auto compiled = Regex::compile(*regex);
        if (!compiled.ok()) return fail(std::string(tokenizer_errors::kBadDescription) + compiled.error());
        return splitter(
            [re = std::move(compiled).value()](std::string_view text) { return regex_delimiters(re, text); }, behavior,
            invert);
      }
    }
    return fail(std::string(tokenizer_errors::kBadDescription) + "Split needs a String or Regex pattern");
  }
  return unsupported_part("pre-tokenizer", config);
}

}  // namespace zarp::model_runtime
