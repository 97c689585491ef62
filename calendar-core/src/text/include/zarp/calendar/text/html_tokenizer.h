// An HTML tokenizer following the tokenization stage of the HTML standard,
// reporting the byte span of every token in the input.
//
// Works on bytes: non-ASCII bytes pass through unchanged (callers decode
// names and text lossily where they need characters). Without a tree builder
// to switch states, the tokenizer switches itself after the start tags that
// the standard's parser would switch on: "title" and "textarea" (RCDATA),
// "style", "xmp", "iframe", "noembed" and "noframes" (RAWTEXT), "script"
// (script data) and "plaintext".
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::calendar {

enum class HtmlTokenKind { StartTag, EndTag, Text, Comment, Doctype, Error };

struct HtmlAttribute {
  std::string name;   // ASCII lower case
  std::string value;  // character references decoded
};

struct HtmlToken {
  HtmlTokenKind kind = HtmlTokenKind::Text;
  std::string name;                       // tag name (ASCII lower case) or doctype name
  std::vector<HtmlAttribute> attributes;  // start tags; a repeated name keeps the first
  bool self_closing = false;
  // Text (character references decoded, CR LF and CR as LF), comment text,
  // or for an error the standard's error code ("eof-in-tag", ...).
  std::string data;
  // Doctype identifiers and quirks flag.
  std::optional<std::string> public_id;
  std::optional<std::string> system_id;
  bool force_quirks = false;
  // Byte span in the input; an error's span is empty, at the byte where it
  // was found.
  size_t start = 0;
  size_t end = 0;

  const HtmlAttribute* attribute(std::string_view attribute_name) const;
};

// Calls `sink` for every token in input order; stops when it returns false.
void tokenize_html(std::string_view html, const std::function<bool(const HtmlToken&)>& sink);

// All tokens of `html`.
std::vector<HtmlToken> tokenize_html(std::string_view html);

}  // namespace zarp::calendar
