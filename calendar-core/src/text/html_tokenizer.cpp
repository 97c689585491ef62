/*
 * Splits HTML into tags, text, comments, doctypes and parse errors with the state machine of the
 * HTML standard, without building a tree. A loop reads one character at a time and acts on the
 * current state; character references are handled in a separate step function that returns to the
 * state it came from. Text collects in a buffer and is sent before the next token of another kind,
 * so tokens other than errors arrive in input order. Each token goes to a callback, which can end
 * the run by returning false. Input that breaks the rules never fails: it yields an error token
 * and a defined repair.
 */
#include "zarp/calendar/text/html_tokenizer.h"

#include <algorithm>
#include <cstdint>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// One row of the table of named references. The same name can stand in it twice, with and without
// the semicolon, and the lookup treats the two as different names.
struct NamedReference {
  std::string_view name;   // without the leading "&", with ";" when the reference has one
  std::string_view value;  // UTF-8
};
#include "html_entities.inc"

// Exact and case-sensitive lookup by binary search. The table must stay sorted by the byte order
// of its names, or existing names will not be found.
std::optional<std::string_view> lookup_named_reference(std::string_view name) {
  auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                             [](const NamedReference& r, std::string_view n) { return r.name < n; });
  if (it != std::end(kNamedReferences) && it->name == name) return it->value;
  return std::nullopt;
}

// Lies outside the range of a byte, so it cannot be mistaken for input as long as characters are
// read as unsigned values.
constexpr int kEof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// CR is left out because next() has already turned it into LF. The check on numeric references
// relies on this too: &#13; counts as a control character, while &#10; does not.
bool is_html_space(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
char to_lower(int c) { return static_cast<char>(is_ascii_upper(c) ? c + 32 : c); }

// U+FFFD in UTF-8, put in place of NUL characters outside plain data.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The states follow the HTML standard in name and order, which makes it possible to check a branch
// of run() against the matching section there.
enum class State {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen,
  EndTagOpen,
  TagName,
  RcdataLessThan,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThan,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptLessThan,
  ScriptEndTagOpen,
  ScriptEndTagName,
  ScriptEscapeStart,
  ScriptEscapeStartDash,
  ScriptEscaped,
  ScriptEscapedDash,
  ScriptEscapedDashDash,
  ScriptEscapedLessThan,
  ScriptEscapedEndTagOpen,
  ScriptEscapedEndTagName,
  ScriptDoubleEscapeStart,
  ScriptDoubleEscaped,
  ScriptDoubleEscapedDash,
  ScriptDoubleEscapedDashDash,
  ScriptDoubleEscapedLessThan,
  ScriptDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDouble,
  AttributeValueSingle,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThan,
  CommentLessThanBang,
  CommentLessThanBangDash,
  CommentLessThanBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicId,
  DoctypePublicIdDouble,
  DoctypePublicIdSingle,
  AfterDoctypePublicId,
  BetweenDoctypePublicAndSystem,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemId,
  DoctypeSystemIdDouble,
  DoctypeSystemIdSingle,
  AfterDoctypeSystemId,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  CharacterReference,
  NamedCharacterReference,
  AmbiguousAmpersand,
  NumericCharacterReference,
  HexCharacterReferenceStart,
  DecimalCharacterReferenceStart,
  HexCharacterReference,
  DecimalCharacterReference,
  NumericCharacterReferenceEnd,
};

// Code points 0x80..0x9F named by windows-1252, for numeric references.
char32_t c1_replacement(uint32_t code) {
  // Indexed from 0x80, so the caller must pass a code in 0x80..0x9F. Code 0x80 reads entry 0 and
  // gives 0x20AC; codes without a replacement, such as 0x81, map to themselves.
  static constexpr char32_t kTable[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return kTable[code - 0x80];
}

// Covers U+FDD0..U+FDEF and the last two code points of every plane: 0x1FFFE & 0xFFFE is 0xFFFE,
// and so is 0x1FFFF & 0xFFFE.
bool is_noncharacter(uint32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The state of one run over one input. All spans are byte offsets into the input, with the end not
// included. Because repairs and decoded references change the text, the length of a token's data
// need not equal the length of its span.
struct Tokenizer {
  std::string_view in;
  // Held by reference, so the callback must outlive the run.
  const std::function<bool(const HtmlToken&)>& sink;
  size_t pos = 0;
  // Where the character read last begins. Errors are reported here, and reconsume() returns here.
  size_t char_start = 0;
  bool stopped = false;
  State state = State::Data;
  // The state a character reference goes back to. It also tells whether the decoded characters
  // belong to an attribute value or to text.
  State return_state = State::Data;

  // Pending text.
  std::string text{};
  // Raw range covered by the pending text. It is only meaningful while the text is not empty.
  size_t text_start = 0;
  size_t text_end = 0;

  HtmlToken tag{};  // current tag, comment or doctype
  // Position of the "<" that may begin a token. It is set before it is known whether markup
  // follows, so that the "<" can still be given back as text with the right span.
  size_t token_start = 0;
  std::string attr_name{};
  std::string attr_value{};
  // True from the start of an attribute until it is stored or dropped, so that finish_attribute()
  // can be called at any time without storing it twice.
  bool attr_open = false;
  bool attr_duplicate = false;
  // Name of the latest start tag sent. In title, script and similar content, only an end tag with
  // this name ends the text.
  std::string last_start_tag{};
  // Keeps characters that may have to be given back: the start of a reference, or the name of a
  // possible end tag. In escaped script text it collects a tag name to compare with "script".
  std::string temp{};  // the standard's temporary buffer
  // Position of the "&", so that text made from a reference spans all of its source.
  size_t reference_start = 0;
  uint32_t char_ref_code = 0;

  // Reads one character (CR LF and lone CR read as LF); kEof at the end.
  int next() {
    // Set even at the end of input, where the position does not move. Reconsuming there makes the
    // next state see the end again.
    char_start = pos;
    if (pos >= in.size()) return kEof;
    // The unsigned conversion matters: a byte 0xFF read as a signed char would equal kEof. Bytes
    // of multi-byte UTF-8 characters pass through one at a time and match no markup character,
    // since those are all ASCII.
    const unsigned char c = static_cast<unsigned char>(in[pos++]);
    if (c == '\r') {
      // CR LF becomes one character that covers two bytes, so "a\r\nb" gives three characters of
      // text with a span of four bytes.
      if (pos < in.size() && in[pos] == '\n') ++pos;
      return '\n';
    }
    return c;
  }
  // Lets another state handle the same character. It goes back to the start of the character and
  // not one byte, which also covers CR LF.
  void reconsume(State s) {
    pos = char_start;
    state = s;
  }
  // Compares the raw input at the current position without consuming it. The length check comes
  // first, so a word cut off by the end of input does not match.
  bool starts_with_ci(std::string_view word) const {
    if (in.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (to_lower(static_cast<unsigned char>(in[pos + i])) != to_lower(static_cast<unsigned char>(word[i])))
        return false;
    return true;
  }
  bool starts_with(std::string_view word) const { return in.substr(pos).starts_with(word); }

  void emit(HtmlToken& token) {
    // One step can send several tokens, for example pending text and then an error. After the
    // callback has refused one, the rest of that step must not reach it.
    if (stopped) return;
    if (!sink(token)) stopped = true;
  }
  void flush_text() {
    if (text.empty()) return;
    HtmlToken t;
    t.kind = HtmlTokenKind::Text;
    t.data = std::move(text);
    t.start = text_start;
    t.end = text_end;
    // A moved-from string has no defined content, and an empty buffer is what marks that no text
    // is pending.
    text.clear();
    emit(t);
  }
  void error(std::string_view code) {
    // Text before the error goes out first, so an error splits a text run into two tokens. In
    // "a&#65b" the text "a" is sent, then the error at offset 5, then "Ab" with the span 1 to 6.
    flush_text();
    HtmlToken t;
    t.kind = HtmlTokenKind::Error;
    t.data = code;
    // An error marks a point, not a range. It is sent at once, so an error inside a tag arrives
    // before the tag although the tag starts earlier.
    t.start = t.end = char_start;
    emit(t);
  }
  // Text standing for the raw bytes [from, to).
  void add_text(std::string_view chars, size_t from, size_t to) {
    // Only the first piece sets the start; later pieces just move the end. Callers must therefore
    // add text in input order.
    if (text.empty()) text_start = from;
    text += chars;
    text_end = to;
  }
  void add_char(int c) {
    const char byte = static_cast<char>(c);
    add_text(std::string_view(&byte, 1), char_start, pos);
  }

  void new_tag(HtmlTokenKind kind, size_t start) {
    tag = HtmlToken{};
    tag.kind = kind;
    token_start = start;
    attr_open = false;
  }
  void start_attribute() {
    // Stores the previous attribute before its name and value are cleared. This is what keeps an
    // attribute without a value, such as the first one in "<input checked disabled>".
    finish_attribute();
    attr_name.clear();
    attr_value.clear();
    attr_open = true;
    attr_duplicate = false;
  }
  // Called when the attribute name is complete.
  void check_duplicate_attribute() {
    // The current attribute is not in the list yet, so a match is always an earlier one. Names are
    // already in lower case here: in "<a x=1 X=2>" the second counts as a duplicate.
    if (tag.attribute(attr_name) != nullptr) {
      attr_duplicate = true;
      error("duplicate-attribute");
    }
  }
  void finish_attribute() {
    if (!attr_open) return;
    attr_open = false;
    // The first of several equal names wins. The value of a duplicate is still read to keep the
    // parse in step, then dropped here.
    if (!attr_duplicate) tag.attributes.push_back({attr_name, attr_value});
  }
  // Completes the current tag. Callers set the state to Data before the call, because this method
  // may replace it with a text state for elements such as title or script; setting it afterwards
  // would undo that.
  void emit_tag() {
    // Must come before the check for attributes on end tags, since the last attribute is still
    // open at this point.
    finish_attribute();
    if (tag.kind == HtmlTokenKind::EndTag) {
      if (!tag.attributes.empty()) error("end-tag-with-attributes");
      if (tag.self_closing) error("end-tag-with-trailing-solidus");
    }
    flush_text();
    tag.start = token_start;
    tag.end = pos;
    if (tag.kind == HtmlTokenKind::StartTag) {
      // Remembered for every start tag, not only for those that change the state. A self-closing
      // slash makes no difference either: "<script/>" also switches to script text.
      last_start_tag = tag.name;
      const std::string& n = tag.name;
      if (n == "title" || n == "textarea") state = State::Rcdata;
      else if (n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes") state = State::Rawtext;
      else if (n == "script") state = State::ScriptData;
      else if (n == "plaintext") state = State::Plaintext;
    }
    emit(tag);
  }
  // Comments and doctypes share the token under construction with tags, but never change the
  // state. Also used at the end of input, where an unfinished comment or doctype is still sent,
  // unlike an unfinished tag.
  void emit_comment_or_doctype() {
    flush_text();
    tag.start = token_start;
    tag.end = pos;
    emit(tag);
  }
  // Decides whether "</name" ends title, style, script and similar content. After "<title>", the
  // tag "</b>" is text, while "</TITLE>" matches because names are stored in lower case.
  bool appropriate_end_tag() const {
    return tag.kind == HtmlTokenKind::EndTag && tag.name == last_start_tag && !last_start_tag.empty();
  }

  bool in_attribute() const {
    return return_state == State::AttributeValueDouble || return_state == State::AttributeValueSingle ||
           return_state == State::AttributeValueUnquoted;
  }
  // Hands the characters of a character reference to the attribute or the text.
  void flush_reference(std::string_view chars) {
    // The text span runs from the "&" to the current position, so the position must already be
    // just behind the reference. For "a&amp;b" the text is "a&b" and the span covers all seven
    // bytes.
    if (in_attribute()) attr_value += chars;
    else add_text(chars, reference_start, pos);
  }

  // The states that end text runs ("<" in data and friends) share this.
  void text_state(int c, State less_than, bool references) {
    // Script and raw text pass false here, so "&amp;" stays as written in them.
    if (c == '&' && references) {
      return_state = state;
      reference_start = char_start;
      state = State::CharacterReference;
    } else if (c == '<') {
      token_start = char_start;
      state = less_than;
    } else if (c == 0) {
      // The error goes first and thereby closes the text before the NUL. Plain data keeps the NUL
      // itself; RCDATA, raw text and script text get U+FFFD instead.
      error("unexpected-null-character");
      if (state == State::Data) add_char(0);
      else add_text(kReplacement, char_start, pos);
    } else {
      add_char(c);
    }
  }

  // "</" + temp in RCDATA, RAWTEXT and script data when the tag is not the
  // appropriate end tag: the characters go back to the text.
  void end_tag_name_state(int c, State text_state_to_return) {
    // The name must be complete before it is compared: "</titlex>" does not close a title, because
    // the whole name is "titlex".
    if ((is_html_space(c) || c == '/' || c == '>') && appropriate_end_tag()) {
      if (is_html_space(c)) state = State::BeforeAttributeName;
      else if (c == '/') state = State::SelfClosingStartTag;
      else {
        state = State::Data;
        emit_tag();
      }
      return;
    }
    if (is_ascii_alpha(c)) {
      // The tag name is lowered for the comparison, while temp keeps the letters as written, in
      // case they turn out to be text.
      tag.name += to_lower(c);
      temp += static_cast<char>(c);
      return;
    }
    // Gives back everything since the "<" and lets the text state read the current character
    // again, since it may itself be a "<".
    add_text("</" + temp, token_start, char_start);
    reconsume(text_state_to_return);
  }

  void run();
  void step_character_reference(int c);
  void finish_numeric_reference();
};

const std::string_view kEofInTag = "eof-in-tag";

// Runs until the callback refuses a token or the input ends. At the end next() keeps returning
// kEof without moving, so every state must either return on it or pass it to a state that does;
// otherwise the loop would not end.
void Tokenizer::run() {
  while (!stopped) {
    const int c = next();
    switch (state) {
      case State::Data:
        if (c == kEof) {
          flush_text();
          return;
        }
        text_state(c, State::TagOpen, true);
        break;
      case State::Rcdata:
        if (c == kEof) {
          flush_text();
          return;
        }
        text_state(c, State::RcdataLessThan, true);
        break;
      case State::Rawtext:
        if (c == kEof) {
          flush_text();
          return;
        }
        text_state(c, State::RawtextLessThan, false);
        break;
      case State::ScriptData:
        if (c == kEof) {
          flush_text();
          return;
        }
        text_state(c, State::ScriptLessThan, false);
        break;
      case State::Plaintext:
        if (c == kEof) {
          flush_text();
          return;
        }
        if (c == 0) {
          error("unexpected-null-character");
          add_text(kReplacement, char_start, pos);
        } else {
          add_char(c);
        }
        break;

      case State::TagOpen:
        if (c == '!') {
          state = State::MarkupDeclarationOpen;
        } else if (c == '/') {
          state = State::EndTagOpen;
        } else if (is_ascii_alpha(c)) {
          new_tag(HtmlTokenKind::StartTag, token_start);
          reconsume(State::TagName);
        } else if (c == '?') {
          error("unexpected-question-mark-instead-of-tag-name");
          new_tag(HtmlTokenKind::Comment, token_start);
          // The "?" is read again and becomes the first character of the comment: "<?xml>" gives a
          // comment with the data "?xml".
          reconsume(State::BogusComment);
        } else if (c == kEof) {
          error("eof-before-tag-name");
          add_text("<", token_start, char_start);
          flush_text();
          return;
        } else {
          error("invalid-first-character-of-tag-name");
          // The "<" was held back until now. The character after it is read again as data, so in
          // "a < b" the text stays whole in content but is split by the error.
          add_text("<", token_start, char_start);
          reconsume(State::Data);
        }
        break;
      case State::EndTagOpen:
        if (is_ascii_alpha(c)) {
          new_tag(HtmlTokenKind::EndTag, token_start);
          reconsume(State::TagName);
        } else if (c == '>') {
          // "</>" yields only an error, neither text nor a tag.
          error("missing-end-tag-name");
          state = State::Data;
        } else if (c == kEof) {
          error("eof-before-tag-name");
          add_text("</", token_start, char_start);
          flush_text();
          return;
        } else {
          error("invalid-first-character-of-tag-name");
          new_tag(HtmlTokenKind::Comment, token_start);
          reconsume(State::BogusComment);
        }
        break;
      case State::TagName:
        if (is_html_space(c)) state = State::BeforeAttributeName;
        else if (c == '/') state = State::SelfClosingStartTag;
        else if (c == '>') {
          state = State::Data;
          emit_tag();
        } else if (c == 0) {
          error("unexpected-null-character");
          tag.name += kReplacement;
        } else if (c == kEof) {
          // A tag cut off by the end of input is dropped; only the error and the text before it
          // are sent.
          error(kEofInTag);
          flush_text();
          return;
        } else {
          tag.name += to_lower(c);
        }
        break;

      case State::RcdataLessThan:
      case State::RawtextLessThan:
      case State::ScriptLessThan: {
        // The three kinds of text share this branch. The kind is worked out from the state and
        // decides which end tag states follow.
        const State text_s = state == State::RcdataLessThan    ? State::Rcdata
                             : state == State::RawtextLessThan ? State::Rawtext
                                                               : State::ScriptData;
        if (c == '/') {
          temp.clear();
          state = text_s == State::Rcdata    ? State::RcdataEndTagOpen
                  : text_s == State::Rawtext ? State::RawtextEndTagOpen
                                             : State::ScriptEndTagOpen;
        } else if (c == '!' && text_s == State::ScriptData) {
          // "<!" may open the comment-like part of a script. It is text in either case, so it is
          // added now, and the next states only count the dashes.
          state = State::ScriptEscapeStart;
          add_text("<!", token_start, pos);
        } else {
          add_text("<", token_start, char_start);
          reconsume(text_s);
        }
        break;
      }
      case State::RcdataEndTagOpen:
      case State::RawtextEndTagOpen:
      case State::ScriptEndTagOpen:
      case State::ScriptEscapedEndTagOpen: {
        const State text_s = state == State::RcdataEndTagOpen    ? State::Rcdata
                             : state == State::RawtextEndTagOpen ? State::Rawtext
                             : state == State::ScriptEndTagOpen  ? State::ScriptData
                                                                 : State::ScriptEscaped;
        if (is_ascii_alpha(c)) {
          // Builds a tentative end tag. If its name does not fit, end_tag_name_state() turns it
          // back into text and the token is simply overwritten later.
          new_tag(HtmlTokenKind::EndTag, token_start);
          reconsume(text_s == State::Rcdata       ? State::RcdataEndTagName
                    : text_s == State::Rawtext    ? State::RawtextEndTagName
                    : text_s == State::ScriptData ? State::ScriptEndTagName
                                                  : State::ScriptEscapedEndTagName);
        } else {
          add_text("</", token_start, char_start);
          reconsume(text_s);
        }
        break;
      }
      case State::RcdataEndTagName: end_tag_name_state(c, State::Rcdata); break;
      case State::RawtextEndTagName: end_tag_name_state(c, State::Rawtext); break;
      case State::ScriptEndTagName: end_tag_name_state(c, State::ScriptData); break;
      case State::ScriptEscapedEndTagName: end_tag_name_state(c, State::ScriptEscaped); break;

      // Two dashes in a row are needed after "<!". Anything else goes back to ordinary script
      // text; the first dash has then already been added.
      case State::ScriptEscapeStart:
      case State::ScriptEscapeStartDash:
        if (c == '-') {
          add_char('-');
          state = state == State::ScriptEscapeStart ? State::ScriptEscapeStartDash : State::ScriptEscapedDashDash;
        } else {
          reconsume(State::ScriptData);
        }
        break;
      case State::ScriptEscaped:
      case State::ScriptEscapedDash:
      case State::ScriptEscapedDashDash:
        if (c == '-') {
          add_char('-');
          if (state == State::ScriptEscaped) state = State::ScriptEscapedDash;
          else state = State::ScriptEscapedDashDash;
        } else if (c == '<') {
          token_start = char_start;
          state = State::ScriptEscapedLessThan;
        } else if (c == '>' && state == State::ScriptEscapedDashDash) {
          // "-->" ends the escaped part. Further dashes keep the DashDash state, so "--->" ends it
          // as well.
          add_char('>');
          state = State::ScriptData;
        } else if (c == 0) {
          error("unexpected-null-character");
          add_text(kReplacement, char_start, pos);
          state = State::ScriptEscaped;
        } else if (c == kEof) {
          error("eof-in-script-html-comment-like-text");
          flush_text();
          return;
        } else {
          add_char(c);
          state = State::ScriptEscaped;
        }
        break;
      case State::ScriptEscapedLessThan:
        if (c == '/') {
          temp.clear();
          state = State::ScriptEscapedEndTagOpen;
        } else if (is_ascii_alpha(c)) {
          // A letter after "<" may begin a nested "<script". The "<" is text already, and the name
          // is collected in temp to find out.
          temp.clear();
          add_text("<", token_start, char_start);
          reconsume(State::ScriptDoubleEscapeStart);
        } else {
          add_text("<", token_start, char_start);
          reconsume(State::ScriptEscaped);
        }
        break;
      case State::ScriptDoubleEscapeStart:
      case State::ScriptDoubleEscapeEnd:
        if (is_html_space(c) || c == '/' || c == '>') {
          // Entering and leaving the double-escaped part mirror each other. After "<!--<script>"
          // the next "</script>" only leads back to the escaped part, and it takes another one to
          // end the script element.
          const bool is_script = temp == "script";
          if (state == State::ScriptDoubleEscapeStart)
            state = is_script ? State::ScriptDoubleEscaped : State::ScriptEscaped;
          else state = is_script ? State::ScriptEscaped : State::ScriptDoubleEscaped;
          add_char(c);
        } else if (is_ascii_alpha(c)) {
          temp += to_lower(c);
          add_char(c);
        } else {
          reconsume(state == State::ScriptDoubleEscapeStart ? State::ScriptEscaped : State::ScriptDoubleEscaped);
        }
        break;
      case State::ScriptDoubleEscaped:
      case State::ScriptDoubleEscapedDash:
      case State::ScriptDoubleEscapedDashDash:
        if (c == '-') {
          add_char('-');
          state =
              state == State::ScriptDoubleEscaped ? State::ScriptDoubleEscapedDash : State::ScriptDoubleEscapedDashDash;
        } else if (c == '<') {
          // No tag can start here, so the "<" is added as text at once and its position is not
          // kept. Only a "/" after it is of interest.
          add_char('<');
          state = State::ScriptDoubleEscapedLessThan;
        } else if (c == '>' && state == State::ScriptDoubleEscapedDashDash) {
          add_char('>');
          state = State::ScriptData;
        } else if (c == 0) {
          error("unexpected-null-character");
          add_text(kReplacement, char_start, pos);
          state = State::ScriptDoubleEscaped;
        } else if (c == kEof) {
          error("eof-in-script-html-comment-like-text");
          flush_text();
          return;
        } else {
          add_char(c);
          state = State::ScriptDoubleEscaped;
        }
        break;
      case State::ScriptDoubleEscapedLessThan:
        if (c == '/') {
          temp.clear();
          add_char('/');
          state = State::ScriptDoubleEscapeEnd;
        } else {
          reconsume(State::ScriptDoubleEscaped);
        }
        break;

      case State::BeforeAttributeName:
        if (is_html_space(c)) break;
        if (c == '/' || c == '>' || c == kEof) {
          // A tag that ends here takes the same path as one that ends after an attribute name, so
          // the closing cases are written only once.
          reconsume(State::AfterAttributeName);
        } else if (c == '=') {
          error("unexpected-equals-sign-before-attribute-name");
          start_attribute();
          // A leading "=" becomes part of the name: "<a =x>" has an attribute named "=x".
          attr_name += '=';
          state = State::AttributeName;
        } else {
          start_attribute();
          reconsume(State::AttributeName);
        }
        break;
      case State::AttributeName:
        if (is_html_space(c) || c == '/' || c == '>' || c == kEof) {
          // This is the earliest point at which the name is complete, so the error is reported at
          // the character behind it.
          check_duplicate_attribute();
          reconsume(State::AfterAttributeName);
        } else if (c == '=') {
          check_duplicate_attribute();
          state = State::BeforeAttributeValue;
        } else if (c == 0) {
          error("unexpected-null-character");
          attr_name += kReplacement;
        } else {
          // The character is reported but kept, so the name still contains it.
          if (c == '"' || c == '\'' || c == '<') error("unexpected-character-in-attribute-name");
          attr_name += to_lower(c);
        }
        break;
      case State::AfterAttributeName:
        if (is_html_space(c)) break;
        if (c == '/') state = State::SelfClosingStartTag;
        else if (c == '=') state = State::BeforeAttributeValue;
        else if (c == '>') {
          state = State::Data;
          emit_tag();
        } else if (c == kEof) {
          error(kEofInTag);
          flush_text();
          return;
        } else {
          // A new name without "=" in between means that the previous attribute had no value;
          // start_attribute() stores it with an empty one.
          start_attribute();
          reconsume(State::AttributeName);
        }
        break;
      case State::BeforeAttributeValue:
        if (is_html_space(c)) break;
        if (c == '"') state = State::AttributeValueDouble;
        else if (c == '\'') state = State::AttributeValueSingle;
        else if (c == '>') {
          // In "<a x=>" the attribute is kept with an empty value and the tag ends normally.
          error("missing-attribute-value");
          state = State::Data;
          emit_tag();
        } else {
          // The end of input takes this way too, and is reported by the unquoted state.
          reconsume(State::AttributeValueUnquoted);
        }
        break;
      case State::AttributeValueDouble:
      case State::AttributeValueSingle: {
        const int quote = state == State::AttributeValueDouble ? '"' : '\'';
        if (c == quote) {
          state = State::AfterAttributeValueQuoted;
        } else if (c == '&') {
          // The quote style is remembered through the state, so that after the reference the same
          // quote ends the value.
          return_state = state;
          reference_start = char_start;
          state = State::CharacterReference;
        } else if (c == 0) {
          error("unexpected-null-character");
          attr_value += kReplacement;
        } else if (c == kEof) {
          error(kEofInTag);
          flush_text();
          return;
        } else {
          attr_value += static_cast<char>(c);
        }
        break;
      }
      case State::AttributeValueUnquoted:
        // Only white space and ">" end an unquoted value. A slash belongs to it, so "<a href=x/>"
        // has the value "x/" and is not self-closing.
        if (is_html_space(c)) {
          state = State::BeforeAttributeName;
        } else if (c == '&') {
          return_state = state;
          reference_start = char_start;
          state = State::CharacterReference;
        } else if (c == '>') {
          state = State::Data;
          emit_tag();
        } else if (c == 0) {
          error("unexpected-null-character");
          attr_value += kReplacement;
        } else if (c == kEof) {
          error(kEofInTag);
          flush_text();
          return;
        } else {
          if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`')
            error("unexpected-character-in-unquoted-attribute-value");
          attr_value += static_cast<char>(c);
        }
        break;
      case State::AfterAttributeValueQuoted:
        if (is_html_space(c)) state = State::BeforeAttributeName;
        else if (c == '/') state = State::SelfClosingStartTag;
        else if (c == '>') {
          state = State::Data;
          emit_tag();
        } else if (c == kEof) {
          error(kEofInTag);
          flush_text();
          return;
        } else {
          error("missing-whitespace-between-attributes");
          // The character begins the next attribute: "<a x=\"1\"y=\"2\">" still has both, with an
          // error in between.
          reconsume(State::BeforeAttributeName);
        }
        break;
      case State::SelfClosingStartTag:
        if (c == '>') {
          tag.self_closing = true;
          state = State::Data;
          emit_tag();
        } else if (c == kEof) {
          error(kEofInTag);
          flush_text();
          return;
        } else {
          // A slash that is not directly before ">" is ignored apart from the error, and the
          // attributes go on after it.
          error("unexpected-solidus-in-tag");
          reconsume(State::BeforeAttributeName);
        }
        break;

      case State::BogusComment:
        if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          // The end of input closes such a comment without an error of its own; the one that led
          // here has already been reported.
          emit_comment_or_doctype();
          return;
        } else if (c == 0) {
          error("unexpected-null-character");
          tag.data += kReplacement;
        } else {
          tag.data += static_cast<char>(c);
        }
        break;
      case State::MarkupDeclarationOpen:
        pos = char_start;  // this state looks ahead instead of consuming
        if (starts_with("--")) {
          pos += 2;
          new_tag(HtmlTokenKind::Comment, token_start);
          state = State::CommentStart;
        } else if (starts_with_ci("doctype")) {
          pos += 7;
          new_tag(HtmlTokenKind::Doctype, token_start);
          state = State::Doctype;
        } else if (starts_with("[CDATA[")) {
          // Only foreign content has CDATA sections; without a tree builder
          // this tokenizer is always in HTML content.
          pos += 7;
          error("cdata-in-html-content");
          new_tag(HtmlTokenKind::Comment, token_start);
          // The opening characters are kept as data, since the comment has to show what was
          // written.
          tag.data = "[CDATA[";
          state = State::BogusComment;
        } else {
          error("incorrectly-opened-comment");
          new_tag(HtmlTokenKind::Comment, token_start);
          // The position was set back above, so the comment data begins with the first character
          // after "<!".
          state = State::BogusComment;
        }
        break;
      case State::CommentStart:
        // Dashes directly after "<!--" may already close the comment: "<!---->" is a normal empty
        // one, while "<!-->" and "<!--->" are closed with an error.
        if (c == '-') state = State::CommentStartDash;
        else if (c == '>') {
          error("abrupt-closing-of-empty-comment");
          state = State::Data;
          emit_comment_or_doctype();
        } else {
          reconsume(State::Comment);
        }
        break;
      case State::CommentStartDash:
        if (c == '-') state = State::CommentEnd;
        else if (c == '>') {
          error("abrupt-closing-of-empty-comment");
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-comment");
          emit_comment_or_doctype();
          return;
        } else {
          // A single dash was held back as a possible part of "-->". It is data after all and must
          // be added before going on.
          tag.data += '-';
          reconsume(State::Comment);
        }
        break;
      case State::Comment:
        if (c == '<') {
          tag.data += '<';
          state = State::CommentLessThan;
        } else if (c == '-') {
          state = State::CommentEndDash;
        } else if (c == 0) {
          error("unexpected-null-character");
          tag.data += kReplacement;
        } else if (c == kEof) {
          error("eof-in-comment");
          emit_comment_or_doctype();
          return;
        } else {
          tag.data += static_cast<char>(c);
        }
        break;
      case State::CommentLessThan:
        if (c == '!') {
          tag.data += '!';
          state = State::CommentLessThanBang;
        } else if (c == '<') {
          // Stays in this state, since each further "<" could be the one that begins a nested
          // "<!--".
          tag.data += '<';
        } else {
          reconsume(State::Comment);
        }
        break;
      case State::CommentLessThanBang:
        // This dash is not added yet, because it may belong to the closing "-->". The CommentEnd
        // states add it if it does not.
        if (c == '-') state = State::CommentLessThanBangDash;
        else reconsume(State::Comment);
        break;
      case State::CommentLessThanBangDash:
        if (c == '-') state = State::CommentLessThanBangDashDash;
        else reconsume(State::CommentEndDash);
        break;
      case State::CommentLessThanBangDashDash:
        // "<!--" inside a comment is reported, but does not nest. "<!--<!-->" is closed by its own
        // dashes and ends normally with the data "<!".
        if (c != '>' && c != kEof) error("nested-comment");
        reconsume(State::CommentEnd);
        break;
      case State::CommentEndDash:
        if (c == '-') state = State::CommentEnd;
        else if (c == kEof) {
          error("eof-in-comment");
          emit_comment_or_doctype();
          return;
        } else {
          tag.data += '-';
          reconsume(State::Comment);
        }
        break;
      case State::CommentEnd:
        if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == '!') {
          state = State::CommentEndBang;
        } else if (c == '-') {
          // With three dashes the first one is data and the last two still count towards the end:
          // "<!--a--->" has the data "a-".
          tag.data += '-';
        } else if (c == kEof) {
          error("eof-in-comment");
          emit_comment_or_doctype();
          return;
        } else {
          // Two dashes without ">" do not end the comment, so both are put back into the data.
          tag.data += "--";
          reconsume(State::Comment);
        }
        break;
      case State::CommentEndBang:
        if (c == '-') {
          // After "--!" a dash may start a new closing sequence, so only the three characters
          // before it become data.
          tag.data += "--!";
          state = State::CommentEndDash;
        } else if (c == '>') {
          // "--!>" ends the comment like "-->", but with an error, and the "!" does not appear in
          // the data.
          error("incorrectly-closed-comment");
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-comment");
          emit_comment_or_doctype();
          return;
        } else {
          tag.data += "--!";
          reconsume(State::Comment);
        }
        break;

      case State::Doctype:
        if (is_html_space(c)) state = State::BeforeDoctypeName;
        else if (c == '>') reconsume(State::BeforeDoctypeName);
        else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          error("missing-whitespace-before-doctype-name");
          reconsume(State::BeforeDoctypeName);
        }
        break;
      case State::BeforeDoctypeName:
        if (is_html_space(c)) break;
        if (c == 0) {
          error("unexpected-null-character");
          tag.name = kReplacement;
          state = State::DoctypeName;
        } else if (c == '>') {
          error("missing-doctype-name");
          // The flag marks a doctype too damaged to trust its identifiers. It is set wherever the
          // doctype breaks off early.
          tag.force_quirks = true;
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          tag.name = std::string(1, to_lower(c));
          state = State::DoctypeName;
        }
        break;
      case State::DoctypeName:
        if (is_html_space(c)) state = State::AfterDoctypeName;
        else if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == 0) {
          error("unexpected-null-character");
          tag.name += kReplacement;
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          tag.name += to_lower(c);
        }
        break;
      case State::AfterDoctypeName:
        if (is_html_space(c)) break;
        if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          // The keywords are compared as whole words from the first letter on, so the position
          // goes back to that letter first.
          pos = char_start;
          if (starts_with_ci("public")) {
            pos += 6;
            state = State::AfterDoctypePublicKeyword;
          } else if (starts_with_ci("system")) {
            pos += 6;
            state = State::AfterDoctypeSystemKeyword;
          } else {
            next();
            error("invalid-character-sequence-after-doctype-name");
            tag.force_quirks = true;
            reconsume(State::BogusDoctype);
          }
        }
        break;
      case State::AfterDoctypePublicKeyword:
      case State::AfterDoctypeSystemKeyword:
      case State::BeforeDoctypePublicId:
      case State::BeforeDoctypeSystemId: {
        const bool is_public = state == State::AfterDoctypePublicKeyword || state == State::BeforeDoctypePublicId;
        // The four states differ only in which identifier comes next and in whether white space
        // has been seen. A quote directly after the keyword is accepted with an error.
        const bool after_keyword =
            state == State::AfterDoctypePublicKeyword || state == State::AfterDoctypeSystemKeyword;
        if (is_html_space(c)) {
          if (after_keyword) state = is_public ? State::BeforeDoctypePublicId : State::BeforeDoctypeSystemId;
        } else if (c == '"' || c == '\'') {
          if (after_keyword)
            error(is_public ? "missing-whitespace-after-doctype-public-keyword"
                            : "missing-whitespace-after-doctype-system-keyword");
          (is_public ? tag.public_id : tag.system_id) = std::string();
          state = is_public ? (c == '"' ? State::DoctypePublicIdDouble : State::DoctypePublicIdSingle)
                            : (c == '"' ? State::DoctypeSystemIdDouble : State::DoctypeSystemIdSingle);
        } else if (c == '>') {
          error(is_public ? "missing-doctype-public-identifier" : "missing-doctype-system-identifier");
          tag.force_quirks = true;
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          error(is_public ? "missing-quote-before-doctype-public-identifier"
                          : "missing-quote-before-doctype-system-identifier");
          tag.force_quirks = true;
          reconsume(State::BogusDoctype);
        }
        break;
      }
      case State::DoctypePublicIdDouble:
      case State::DoctypePublicIdSingle:
      case State::DoctypeSystemIdDouble:
      case State::DoctypeSystemIdSingle: {
        const bool is_public = state == State::DoctypePublicIdDouble || state == State::DoctypePublicIdSingle;
        const int quote = (state == State::DoctypePublicIdDouble || state == State::DoctypeSystemIdDouble) ? '"' : '\'';
        // The identifier is optional, and absent differs from empty. It is given an empty value
        // before one of these states is entered, so it can be dereferenced here.
        std::string& id = *(is_public ? tag.public_id : tag.system_id);
        if (c == quote) {
          state = is_public ? State::AfterDoctypePublicId : State::AfterDoctypeSystemId;
        } else if (c == 0) {
          error("unexpected-null-character");
          id += kReplacement;
        } else if (c == '>') {
          error(is_public ? "abrupt-doctype-public-identifier" : "abrupt-doctype-system-identifier");
          tag.force_quirks = true;
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          id += static_cast<char>(c);
        }
        break;
      }
      case State::AfterDoctypePublicId:
      case State::BetweenDoctypePublicAndSystem: {
        const bool after = state == State::AfterDoctypePublicId;
        if (is_html_space(c)) {
          if (after) state = State::BetweenDoctypePublicAndSystem;
        } else if (c == '>') {
          // A public identifier alone is enough: the doctype ends without an error and the system
          // identifier stays absent.
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == '"' || c == '\'') {
          if (after) error("missing-whitespace-between-doctype-public-and-system-identifiers");
          tag.system_id = std::string();
          state = c == '"' ? State::DoctypeSystemIdDouble : State::DoctypeSystemIdSingle;
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          error("missing-quote-before-doctype-system-identifier");
          tag.force_quirks = true;
          reconsume(State::BogusDoctype);
        }
        break;
      }
      case State::AfterDoctypeSystemId:
        if (is_html_space(c)) break;
        if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == kEof) {
          error("eof-in-doctype");
          tag.force_quirks = true;
          emit_comment_or_doctype();
          return;
        } else {
          error("unexpected-character-after-doctype-system-identifier");
          // Unlike the other errors in a doctype, this one does not set the quirks flag, because
          // both name and identifiers have been read in full.
          reconsume(State::BogusDoctype);
        }
        break;
      case State::BogusDoctype:
        if (c == '>') {
          state = State::Data;
          emit_comment_or_doctype();
        } else if (c == 0) {
          // Everything up to ">" is skipped here and nothing is stored; a NUL is at least
          // reported.
          error("unexpected-null-character");
        } else if (c == kEof) {
          emit_comment_or_doctype();
          return;
        }
        break;

      case State::CdataSection:
      case State::CdataSectionBracket:
      case State::CdataSectionEnd:
        // Never entered: CDATA sections exist only in foreign content.
        state = State::Data;
        break;

      case State::CharacterReference:
      case State::NamedCharacterReference:
      case State::AmbiguousAmpersand:
      case State::NumericCharacterReference:
      case State::HexCharacterReferenceStart:
      case State::DecimalCharacterReferenceStart:
      case State::HexCharacterReference:
      case State::DecimalCharacterReference:
      case State::NumericCharacterReferenceEnd: step_character_reference(c); break;
    }
  }
}

// Handles the states between an "&" and the end of the reference. On each way out the position
// must be set just behind the reference before its characters are handed on, since
// flush_reference() takes the end of the span from there; then the state goes back to
// return_state.
void Tokenizer::step_character_reference(int c) {
  switch (state) {
    case State::CharacterReference:
      temp = "&";
      if (is_ascii_alnum(c)) {
        reconsume(State::NamedCharacterReference);
      } else if (c == '#') {
        temp += '#';
        state = State::NumericCharacterReference;
      } else {
        // Reconsuming comes before the flush, so that the span covers the "&" alone and not the
        // character after it.
        reconsume(return_state);
        flush_reference(temp);
      }
      break;
    case State::NamedCharacterReference: {
      pos = char_start;  // look ahead for the longest name of the table
      size_t run = 0;
      while (pos + run < in.size() && run < kLongestEntityName &&
             is_ascii_alnum(static_cast<unsigned char>(in[pos + run])))
        ++run;
      std::optional<std::string_view> value;
      size_t matched = 0;
      // The full run with its semicolon is tried first. Shorter prefixes need no such try, as the
      // character behind them is not a semicolon.
      if (pos + run < in.size() && in[pos + run] == ';') {
        value = lookup_named_reference(in.substr(pos, run + 1));
        if (value) matched = run + 1;
      }
      // Shortens the name until one is found. If the table holds "not" but neither "notit;" nor
      // "notit", then "&notit;" gives the value of "not" followed by the text "it;".
      for (size_t len = run; !value && len > 0; --len) {
        value = lookup_named_reference(in.substr(pos, len));
        if (value) matched = len;
      }
      if (!value) {
        // The position is still just behind the "&", so only that character is handed on; the
        // letters follow one by one in the next state.
        flush_reference(temp);
        state = State::AmbiguousAmpersand;
        break;
      }
      const std::string_view name = in.substr(pos, matched);
      pos += matched;
      char_start = pos - 1;
      const int following = pos < in.size() ? static_cast<unsigned char>(in[pos]) : kEof;
      // This keeps addresses intact: with "copy" in the table, "?a=1&copy=2" in an attribute keeps
      // its parameter, while in text the same characters are replaced.
      if (in_attribute() && name.back() != ';' && (following == '=' || is_ascii_alnum(following))) {
        // Legacy reference inside a query-like attribute value: kept as written.
        temp += name;
        flush_reference(temp);
      } else {
        if (name.back() != ';') {
          // Places the error where the semicolon is missing, just behind the name.
          char_start = pos;
          error("missing-semicolon-after-character-reference");
        }
        flush_reference(*value);
      }
      state = return_state;
      break;
    }
    case State::AmbiguousAmpersand:
      if (is_ascii_alnum(c)) {
        const char byte = static_cast<char>(c);
        if (in_attribute()) attr_value += byte;
        else add_char(c);
      } else {
        // Letters and digits ended by a semicolon look like a reference, so the unknown name is
        // reported. An "&" with a word and no semicolon is plain text without an error.
        if (c == ';') error("unknown-named-character-reference");
        reconsume(return_state);
      }
      break;
    case State::NumericCharacterReference:
      // Must be cleared for each reference, because the digits are added to the value left here.
      char_ref_code = 0;
      if (c == 'x' || c == 'X') {
        temp += static_cast<char>(c);
        state = State::HexCharacterReferenceStart;
      } else {
        reconsume(State::DecimalCharacterReferenceStart);
      }
      break;
    case State::HexCharacterReferenceStart:
    case State::DecimalCharacterReferenceStart: {
      const bool hex = state == State::HexCharacterReferenceStart;
      if (hex ? is_ascii_hex(c) : is_ascii_digit(c)) {
        reconsume(hex ? State::HexCharacterReference : State::DecimalCharacterReference);
      } else {
        error("absence-of-digits-in-numeric-character-reference");
        // Without digits the characters read so far are given back as text: "&#x;" gives "&#x",
        // and the semicolon is then read as an ordinary character.
        pos = char_start;
        flush_reference(temp);
        state = return_state;
      }
      break;
    }
    case State::HexCharacterReference:
    case State::DecimalCharacterReference: {
      const bool hex = state == State::HexCharacterReference;
      if (hex ? is_ascii_hex(c) : is_ascii_digit(c)) {
        const uint32_t digit =
            is_ascii_digit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        // For "&#x41;" the value is 4, then 4 * 16 + 1 = 65, which is "A".
        char_ref_code = char_ref_code * (hex ? 16 : 10) + digit;
        // The cap prevents overflow however many digits follow: 0x110000 * 16 + 15 still fits into
        // 32 bits. Leading zeros do no harm.
        if (char_ref_code > 0x110000) char_ref_code = 0x110000;  // stays out of range
      } else {
        if (c == ';') {
          char_start = pos;  // consumed: the reference ends after it
        } else {
          error("missing-semicolon-after-character-reference");
          pos = char_start;  // not part of the reference
        }
        finish_numeric_reference();
      }
      break;
    }
    case State::NumericCharacterReferenceEnd:  // folded into finish_numeric_reference
    default: break;
  }
}

// The code point of a numeric reference, with the standard's repairs; `pos`
// is just after the reference.
void Tokenizer::finish_numeric_reference() {
  // The checks run from codes that must be replaced to codes that are only reported, and the first
  // match decides, so each reference yields at most one of these errors.
  uint32_t code = char_ref_code;
  if (code == 0) {
    error("null-character-reference");
    code = 0xFFFD;
  } else if (code > 0x10FFFF) {
    error("character-reference-outside-unicode-range");
    code = 0xFFFD;
  } else if (code >= 0xD800 && code <= 0xDFFF) {
    error("surrogate-character-reference");
    code = 0xFFFD;
  } else if (is_noncharacter(code)) {
    // Reported but not replaced: the code point itself goes into the text, as do control
    // characters outside 0x80..0x9F.
    error("noncharacter-character-reference");
  } else if (code == 0x0D || (code < 0x20 && !is_html_space(static_cast<int>(code))) ||
             (code >= 0x7F && code <= 0x9F)) {
    error("control-character-reference");
    if (code >= 0x80 && code <= 0x9F) code = c1_replacement(code);
  }
  std::string chars;
  append_utf8(chars, code);
  flush_reference(chars);
  state = return_state;
}

}  // namespace

// Compares names exactly. The tokenizer stores them in lower case, so a lookup needs a lower-case
// name. The pointer refers into this token's own list and is valid only as long as that list is
// unchanged; it is null if there is no such attribute.
const HtmlAttribute* HtmlToken::attribute(std::string_view attribute_name) const {
  for (const auto& a : attributes)
    if (a.name == attribute_name) return &a;
  return nullptr;
}

// The callback sees error tokens too and has to skip them if it does not want them. If it returns
// false, nothing more is sent, not even text that is still pending.
void tokenize_html(std::string_view html, const std::function<bool(const HtmlToken&)>& sink) {
  Tokenizer tokenizer{.in = html, .sink = sink};
  tokenizer.run();
}

// Collects copies, because the tokenizer reuses its current token. The list includes the errors,
// so its start offsets need not increase.
std::vector<HtmlToken> tokenize_html(std::string_view html) {
  std::vector<HtmlToken> tokens;
  tokenize_html(html, [&](const HtmlToken& t) {
    tokens.push_back(t);
    return true;
  });
  return tokens;
}

}  // namespace zarp::calendar
