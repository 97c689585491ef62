// Recursive-descent JSON reader. It follows serde_json's reading steps closely
// because the failure texts and their positions depend on them: "peek" errors
// point at the next byte, "consumed" errors at the last byte read.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/json_errors.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/utf8.h"

namespace zarp {
namespace {

namespace je = json_errors;

struct ParseError {
  std::string text;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  Parser(std::string_view text, DuplicateKeys duplicates, JsonRepeats* repeats = nullptr)
      : s_(text), duplicates_(duplicates), repeats_(repeats) {}

  Json parse_document() {
    Json value = parse_value();
    if (skip_whitespace() >= 0) throw peek_error(je::kTrailingCharacters);
    return value;
  }

 private:
  ParseError error_at(size_t i, std::string_view reason) const { return {json_error_at(s_, i, reason)}; }
  ParseError error(std::string_view reason) const { return error_at(i_, reason); }
  ParseError peek_error(std::string_view reason) const { return error_at(std::min(s_.size(), i_ + 1), reason); }

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }

  int skip_whitespace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  Json parse_value() {
    int c = skip_whitespace();
    switch (c) {
      case -1: throw peek_error(je::kEofWhileParsingValue);
      case 'n':
        ++i_;
        parse_ident("ull");
        return nullptr;
      case 't':
        ++i_;
        parse_ident("rue");
        return true;
      case 'f':
        ++i_;
        parse_ident("alse");
        return false;
      case '-': ++i_; return parse_number(false);
      case '"': ++i_; return parse_string();
      case '[':
      case '{': {
        if (--remaining_depth_ == 0) throw peek_error(je::kRecursionLimitExceeded);
        ++i_;
        Json value = c == '[' ? parse_array() : parse_object();
        ++remaining_depth_;
        return value;
      }
      default:
        if (is_digit(c)) return parse_number(true);
        throw peek_error(je::kExpectedSomeValue);
    }
  }

  void parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (i_ == s_.size()) throw error(je::kEofWhileParsingValue);
      if (s_[i_++] != expected) throw error(je::kExpectedSomeIdent);
    }
  }

  Json parse_array() {
    Json array = Json::array();
    bool first = true;
    for (;;) {
      int c = skip_whitespace();
      if (c == ']') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_whitespace();
      } else if (c >= 0) {
        if (!first) throw peek_error(je::kExpectedListCommaOrEnd);
        first = false;
      } else {
        throw peek_error(je::kEofWhileParsingList);
      }
      if (c == ']') throw peek_error(je::kTrailingComma);
      if (c < 0) throw peek_error(je::kEofWhileParsingValue);
      array.push_back(parse_value());
    }
    ++i_;  // ']'
    return array;
  }

  // Walks the members of an object whose "{" was consumed, through its "}".
  // on_key(key) runs with the position just past the key and the white space
  // after it (where a repeated key is reported) and returns false to stop the
  // walk there; on_value(key, value) receives each value.
  template <typename OnKey, typename OnValue>
  void parse_members(OnKey&& on_key, OnValue&& on_value) {
    bool first = true;
    for (;;) {
      int c = skip_whitespace();
      if (c == '}') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_whitespace();
      } else if (c >= 0) {
        if (!first) throw peek_error(je::kExpectedObjectCommaOrEnd);
        first = false;
      } else {
        throw peek_error(je::kEofWhileParsingObject);
      }
      if (c == '}') throw peek_error(je::kTrailingComma);
      if (c < 0) throw peek_error(je::kEofWhileParsingValue);
      if (c != '"') throw peek_error(je::kKeyMustBeAString);
      ++i_;
      std::string key = parse_string();
      c = skip_whitespace();
      if (!on_key(key)) return;
      if (c == ':') {
        ++i_;
      } else if (c >= 0) {
        throw peek_error(je::kExpectedColon);
      } else {
        throw peek_error(je::kEofWhileParsingObject);
      }
      on_value(std::move(key), parse_value());
    }
    ++i_;  // '}'
  }

  Json parse_object() {
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    if (repeats_ != nullptr) repeats_->note_object(members, i_ - 1);
    // Members gather in a plain vector first: the object's own table holds
    // const keys, so growing it copies its values, and a copy would lose the
    // identity under which the repeats of nested objects were noted.
    std::vector<std::pair<std::string, Json>> gathered;
    // Most objects are small and searched in place; a large one gets an index.
    constexpr size_t kIndexedFrom = 16;
    std::unordered_map<std::string, size_t> index;
    auto find_gathered = [&](const std::string& key) -> std::optional<size_t> {
      if (gathered.size() < kIndexedFrom) {
        for (size_t k = 0; k < gathered.size(); ++k)
          if (gathered[k].first == key) return k;
        return std::nullopt;
      }
      if (index.empty())
        for (size_t k = 0; k < gathered.size(); ++k) index.emplace(gathered[k].first, k);
      auto it = index.find(key);
      return it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
    };
    size_t repeated_at = 0;
    bool repeated = false;
    parse_members(
        [&](const std::string& key) {
          std::optional<size_t> earlier = find_gathered(key);
          repeated = earlier.has_value();
          if (!repeated) return true;
          if (duplicates_ == DuplicateKeys::refuse) throw error(format_text(je::kDuplicateField, {key}));
          if (repeats_ != nullptr) repeats_->note_repeat(members, key);
          repeated_at = *earlier;
          return true;
        },
        [&](std::string key, Json value) {
          if (repeated) {
            gathered[repeated_at].second = std::move(value);  // first position, last value
            return;
          }
          gathered.emplace_back(std::move(key), std::move(value));
          if (!index.empty()) index.emplace(gathered.back().first, gathered.size() - 1);
        });
    // ordered_map is a vector underneath; the search above rules out a clash.
    auto& table = static_cast<std::vector<Json::object_t::value_type>&>(members);
    table.reserve(gathered.size());
    for (auto& [key, value] : gathered) table.emplace_back(std::move(key), std::move(value));
    return object;
  }

 public:
  // Re-reads the object opening at `object_offset` (which parsed before) up
  // to the wanted occurrence of `key`; the offset just past it, or nullopt.
  std::optional<size_t> find_key(size_t object_offset, std::string_view wanted, int occurrence) {
    if (object_offset >= s_.size() || s_[object_offset] != '{') return std::nullopt;
    i_ = object_offset + 1;
    std::optional<size_t> found;
    try {
      parse_members(
          [&](const std::string& key) {
            if (key == wanted && --occurrence == 0) found = i_;
            return !found;
          },
          [](std::string, Json) {});
    } catch (ParseError&) {
      return std::nullopt;
    }
    return found;
  }

 private:
  std::string parse_string() {
    std::string out;
    size_t start = i_;
    for (;;) {
      if (i_ == s_.size()) throw error(je::kEofWhileParsingString);
      unsigned char ch = static_cast<unsigned char>(s_[i_]);
      if (ch == '"') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        return out;
      }
      if (ch == '\\') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        parse_escape(out);
        start = i_;
      } else if (ch < 0x20) {
        ++i_;
        throw error(je::kControlCharacterInString);
      } else {
        ++i_;
      }
    }
  }

  void parse_escape(std::string& out) {
    if (i_ == s_.size()) throw error(je::kEofWhileParsingString);
    switch (s_[i_++]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': parse_unicode_escape(out); break;
      default: throw error(je::kInvalidEscape);
    }
  }

  uint32_t decode_hex_escape() {
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      throw error(je::kEofWhileParsingString);
    }
    uint32_t n = 0;
    bool valid = true;
    for (size_t k = 0; k < 4; ++k) {
      char c = s_[i_ + k];
      int d = is_digit(c)              ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) valid = false;
      n = n * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    i_ += 4;
    if (!valid) throw error(je::kInvalidEscape);
    return n;
  }

  void parse_unicode_escape(std::string& out) {
    uint32_t n = decode_hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) throw error(je::kLoneLeadingSurrogate);
    if (n >= 0xD800 && n <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (i_ == s_.size()) throw error(je::kEofWhileParsingString);
        if (s_[i_++] != expected) throw error(je::kUnexpectedEndOfHexEscape);
      }
      uint32_t low = decode_hex_escape();
      if (low < 0xDC00 || low > 0xDFFF) throw error(je::kLoneLeadingSurrogate);
      n = (((n - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
    }
    append_utf8(out, n);
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  void skip_digits() {
    while (is_digit(peek())) ++i_;
  }

  // Called with the sign already consumed when negative.
  Json parse_number(bool positive) {
    const size_t start = positive ? i_ : i_ - 1;
    if (i_ == s_.size()) throw error(je::kEofWhileParsingValue);
    char first = s_[i_++];
    if (first == '0') {
      if (is_digit(peek())) throw peek_error(je::kInvalidNumber);
    } else if (is_digit(first)) {
      skip_digits();
    } else {
      throw error(je::kInvalidNumber);
    }
    const size_t integer_end = i_;

    bool is_float = false;
    if (peek() == '.') {
      is_float = true;
      ++i_;
      size_t fraction_start = i_;
      skip_digits();
      if (i_ == fraction_start) {
        throw peek_error(peek() >= 0 ? je::kInvalidNumber : je::kEofWhileParsingValue);
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (i_ == s_.size()) throw error(je::kEofWhileParsingValue);
      if (!is_digit(s_[i_++])) throw error(je::kInvalidNumber);
      skip_digits();
    }

    if (!is_float) {
      std::string_view digits = s_.substr(positive ? start : start + 1, integer_end - (positive ? start : start + 1));
      uint64_t magnitude = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      (void)ptr;
      if (ec == std::errc()) {
        if (positive) return magnitude;
        constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
        if (magnitude != 0 && magnitude <= kMinMagnitude) {
          return magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
        }
        // -0 and integers below i64 are floats.
      }
    }
    return parse_float(s_.substr(start, i_ - start));
  }

  double parse_float(std::string_view text) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
      if (decimal_magnitude(text) > 0) throw error(je::kNumberOutOfRange);
      return text.front() == '-' ? -0.0 : 0.0;
    }
    if (std::isinf(value)) throw error(je::kNumberOutOfRange);
    return value;
  }

  // Power of ten of the leading non-zero digit, plus one; only its sign
  // matters, to tell overflow from underflow.
  static long long decimal_magnitude(std::string_view text) {
    long long exponent = 0;
    size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view exp_text = text.substr(e + 1);
      bool negative = !exp_text.empty() && exp_text.front() == '-';
      if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
      for (char c : exp_text) {
        exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
      }
      if (negative) exponent = -exponent;
      text = text.substr(0, e);
    }
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    size_t dot = text.find('.');
    std::string_view integer = text.substr(0, dot);
    size_t nonzero = integer.find_first_not_of('0');
    if (nonzero != std::string_view::npos) {
      return exponent + static_cast<long long>(integer.size() - nonzero);
    }
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    size_t lead = fraction.find_first_not_of('0');
    return exponent - static_cast<long long>(lead == std::string_view::npos ? fraction.size() : lead);
  }

  std::string_view s_;
  size_t i_ = 0;
  int remaining_depth_ = kJsonRecursionLimit;
  DuplicateKeys duplicates_;
  JsonRepeats* repeats_;
};

Result<Json> parse_with(std::string_view text, DuplicateKeys duplicates, JsonRepeats* repeats) {
  std::string owned;
  if (!is_valid_utf8(text)) {
    owned = utf8_lossy(text);
    text = owned;
  }
  try {
    return Parser(text, duplicates, repeats).parse_document();
  } catch (ParseError& e) {
    return fail(std::move(e.text));
  }
}

}  // namespace

std::string json_error_at(std::string_view text, size_t offset, std::string_view reason) {
  size_t line_start = 0;
  size_t line = 1;
  for (size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return format_text(je::kPosition, {reason, std::to_string(line), std::to_string(offset - line_start)});
}

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
  return parse_with(text, duplicates, nullptr);
}

Result<Json> parse_json(std::string_view text, JsonRepeats& repeats) {
  return parse_with(text, DuplicateKeys::keep_last, &repeats);
}

std::optional<size_t> locate_json_key(std::string_view text, size_t object_offset, std::string_view key,
                                      int occurrence) {
  if (occurrence < 1) return std::nullopt;
  return Parser(text, DuplicateKeys::keep_last).find_key(object_offset, key, occurrence);
}

}  // namespace zarp
