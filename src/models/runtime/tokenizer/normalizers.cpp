/*
 * Builds the text clean-up steps of a tokenizer description, each a function from string to
 * string. normalizer_from_json picks a step by its "type" and reads its settings once, so a bad
 * description fails while loading; the finished steps return plain text and cannot report a
 * failure. A Sequence runs its members in order, each on the output of the one before. The
 * Precompiled step decodes a base64 blob into a PrecompiledCharsmap, whose normalize cuts the text
 * into graphemes and looks them up in a byte trie through transform.
 */
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>

#include "tokenizer_parts.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/text/regex.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::model_runtime {
namespace {

using calendar::Regex;

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The instance belongs to ICU, so the step may hold the raw pointer and must not free it. If
// normalizing fails at run time, the text passes through as it was.
Result<Normalizer> unicode_form(const char* name, UNormalization2Mode mode) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getInstance(nullptr, name, mode, status);
  if (U_FAILURE(status)) return fail(std::string("ICU normalizer ") + name + ": " + u_errorName(status));
  return Normalizer([normalizer](std::string text) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer->normalize(icu::UnicodeString::fromUTF8(text), error);
    return U_FAILURE(error) ? text : utf8_of(out);
  });
}

Result<Normalizer> replace_normalizer(const Json& config) {
  const Json* pattern = find_member(config, "pattern");
  const std::string content = ZARP_TRY(get_string(config, "content"));
  if (pattern && pattern->is_object()) {
    if (const std::string* literal = find_text_member(*pattern, "String")) {
      // An empty pattern would match at the same place for ever, and the loop below would not end.
      if (literal->empty()) return fail(std::string(tokenizer_errors::kBadDescription) + "empty Replace pattern");
      return Normalizer([from = *literal, content](std::string text) {
        std::string out;
        // start is the end of the last match, so matches do not overlap and inserted content is
        // not searched again: with "aa" to "b", "aaa" becomes "ba".
        size_t start = 0;
        for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size())
          out.append(text, start, at - start).append(content);
        return out.append(text, start);
      });
    }
    if (const std::string* regex = find_text_member(*pattern, "Regex")) {
      auto compiled = Regex::compile(*regex);
      if (!compiled.ok()) return fail(std::string(tokenizer_errors::kBadDescription) + compiled.error());
      return Normalizer(
          [re = std::move(compiled).value(), content](std::string text) { return re.replace_all(text, content); });
    }
  }
  return fail(std::string(tokenizer_errors::kBadDescription) + "Replace needs a String or Regex pattern");
}

std::string strip(std::string_view text, bool left, bool right) {
  const std::string_view trimmed = calendar::trim_unicode_white_space(text);
  // Text of white space alone becomes empty as soon as either side is stripped.
  if (trimmed.empty()) return (left || right) ? std::string() : std::string(text);
  // trimmed has to be a view into text, as the lead is the distance between the two. In "  hi "
  // the lead is 2, so left alone keeps bytes [2, 5) and right alone [0, 4).
  const size_t lead = static_cast<size_t>(trimmed.data() - text.data());
  const size_t begin = left ? lead : 0;
  const size_t end = right ? lead + trimmed.size() : text.size();
  return std::string(text.substr(begin, end - begin));
}

// Drops nonspacing marks and keeps the rest. "e" with U+0301 becomes "e", but the single character
// U+00E9 stays, so a decomposing step such as NFD has to run earlier.
std::string strip_accents(const std::string& decomposed) {
  std::string out;
  for (size_t pos = 0; pos < decomposed.size();) {
    const auto d = calendar::decode_utf8_at(decomposed, pos);
    if (u_charType(static_cast<UChar32>(d.code_point)) != U_NON_SPACING_MARK) out.append(decomposed, pos, d.length);
    pos += d.length;
  }
  return out;
}

}  // namespace

Failure unsupported_part(std::string_view kind, const Json& config) {
  const std::string* type = find_text_member(config, "type");
  return fail(std::string(tokenizer_errors::kUnsupported) + std::string(kind) + " " + (type ? *type : "(no type)"));
}

// An unknown type, even deep inside a Sequence, fails the whole description: leaving a step out
// would silently change the tokens.
Result<Normalizer> normalizer_from_json(const Json& config) {
  const std::string* type = find_text_member(config, "type");
  if (type == nullptr) return unsupported_part("normalizer", config);
  if (*type == "Sequence") {
    const Json* members = find_member(config, "normalizers");
    if (!members || !members->is_array()) return fail(std::string(tokenizer_errors::kBadDescription) + "Sequence");
    std::vector<Normalizer> steps;
    for (const Json& member : *members) steps.push_back(ZARP_TRY(normalizer_from_json(member)));
    return Normalizer([steps = std::move(steps)](std::string text) {
      for (const auto& step : steps) text = step(std::move(text));
      return text;
    });
  }
  if (*type == "Precompiled") {
    const std::string* blob = find_text_member(config, "precompiled_charsmap");
    // Without a character map the step still exists but changes nothing.
    if (blob == nullptr || blob->empty()) return Normalizer([](std::string text) { return text; });
    auto bytes = base64_decode(*blob);
    if (!bytes.ok())
      return fail(std::string(tokenizer_errors::kBadDescription) + "precompiled_charsmap: " + bytes.error());
    // Shared, so that copies of the step use one parsed table.
    auto charsmap = std::make_shared<PrecompiledCharsmap>(ZARP_TRY(PrecompiledCharsmap::from_blob(std::move(*bytes))));
    return Normalizer([charsmap](std::string text) { return charsmap->normalize(text); });
  }
  if (*type == "Replace") return replace_normalizer(config);
  if (*type == "NFC") return unicode_form("nfc", UNORM2_COMPOSE);
  if (*type == "NFKC") return unicode_form("nfkc", UNORM2_COMPOSE);
  // ICU keeps composing and decomposing in one data set; the mode alone tells NFD from NFC.
  if (*type == "NFD") return unicode_form("nfc", UNORM2_DECOMPOSE);
  if (*type == "NFKD") return unicode_form("nfkc", UNORM2_DECOMPOSE);
  if (*type == "StripAccents") return Normalizer([](std::string text) { return strip_accents(text); });
  if (*type == "Lowercase")
    return Normalizer([](std::string text) {
      // The root locale keeps language rules out, such as the Turkish dotless i, so the result
      // does not depend on the machine's settings.
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
      return utf8_of(u.toLower(icu::Locale::getRoot()));
    });
  if (*type == "Strip") {
    const bool left = ZARP_TRY(get_or<bool>(config, "strip_left", true));
    const bool right = ZARP_TRY(get_or<bool>(config, "strip_right", true));
    return Normalizer([left, right](std::string text) { return strip(text, left, right); });
  }
  if (*type == "Prepend") {
    const std::string prefix = ZARP_TRY(get_string(config, "prepend"));
    // Empty text stays empty, so a prefix alone never becomes a token.
    return Normalizer([prefix](std::string text) { return text.empty() ? text : prefix + text; });
  }
  return unsupported_part("normalizer", config);
}

// The blob: a little-endian u32 with the trie's size in bytes, the trie's
// 32-bit units, then the replacement texts, each ended by a zero byte.
Result<PrecompiledCharsmap> PrecompiledCharsmap::from_blob(std::string blob) {
  const auto bad = [] { return fail(std::string(tokenizer_errors::kBadDescription) + "precompiled_charsmap"); };
  if (blob.size() < 4) return bad();
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(blob[i])); };
  // Put together byte by byte, so the host's byte order does not matter: 08 01 00 00 gives 264.
  const uint32_t trie_bytes = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  // The subtraction cannot wrap, as the blob has at least 4 bytes here. Refusing a size of zero
  // guarantees the root unit that transform reads without a check.
  if (trie_bytes % 4 != 0 || trie_bytes == 0 || trie_bytes > blob.size() - 4) return bad();
  PrecompiledCharsmap map;
  map.units_.resize(trie_bytes / 4);
  for (size_t i = 0; i < map.units_.size(); ++i) {
    const size_t at = 4 + i * 4;
    map.units_[i] = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
  }
  map.replacements_ = blob.substr(4 + trie_bytes);
  return map;
}

// Returns the replacement at the first leaf on the way down, so the shortest prefix of chunk with
// an entry decides. The view points into replacements_ and lives no longer than this map.
std::optional<std::string_view> PrecompiledCharsmap::transform(std::string_view chunk) const {
  // darts-clone units: bit 8 says a leaf follows, the low byte (with bit 31)
  // is the label, the offset to the children sits above bit 10 (scaled by
  // 256 when bit 9 is set); a leaf unit holds its value in the low 31 bits.
  const auto offset = [](uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); };
  // With bit 31 kept, a unit that has it set can never equal an input byte.
  const auto label = [](uint32_t unit) { return unit & ((1u << 31) | 0xffu); };
  const auto has_leaf = [](uint32_t unit) { return ((unit >> 8) & 1u) == 1u; };
  size_t node = offset(units_[0]);
  for (char c : chunk) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == 0) break;
    // A child sits at its parent's offset XOR the byte; the label then tells whether that unit
    // really belongs to this parent.
    node ^= byte;
    // The offsets come from the blob, so each index is checked before it is used.
    if (node >= units_.size()) return std::nullopt;
    const uint32_t unit = units_[node];
    if (label(unit) != byte) return std::nullopt;
    node ^= offset(unit);
    if (node >= units_.size()) return std::nullopt;
    if (has_leaf(unit)) {
      const size_t value = units_[node] & ((1u << 31) - 1);
      if (value >= replacements_.size()) return std::nullopt;
      // The value is a byte position in the texts: in "a\0bc\0", 2 gives "bc". A last text without
      // its zero byte runs to the end.
      const size_t end = replacements_.find('\0', value);
      return std::string_view(replacements_)
          .substr(value, (end == std::string::npos ? replacements_.size() : end) - value);
    }
  }
  return std::nullopt;
}

// Tries a short grapheme as a whole first, so that a letter with its combining accent can map to
// one text, and otherwise goes character by character. What has no entry is copied unchanged.
std::string PrecompiledCharsmap::normalize(std::string_view text) const {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> graphemes(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a grapheme iterator the text is returned as it came.
  if (U_FAILURE(status)) return std::string(text);
  graphemes->setText(u);
  std::string out;
  int32_t start = graphemes->first();
  for (int32_t end = graphemes->next(); end != icu::BreakIterator::DONE; start = end, end = graphemes->next()) {
    const std::string grapheme = utf8_of(u.tempSubStringBetween(start, end));
    // The limit counts UTF-8 bytes: "e" with U+0301 has 3 and is tried whole, two 4-byte
    // characters have 8 and are looked up one at a time.
    if (grapheme.size() < 6) {
      if (auto replaced = transform(grapheme)) {
        out += *replaced;
        continue;
      }
    }
    for (size_t pos = 0; pos < grapheme.size();) {
      const size_t length = calendar::decode_utf8_at(grapheme, pos).length;
      const std::string_view one = std::string_view(grapheme).substr(pos, length);
      if (auto replaced = transform(one)) out += *replaced;
      else out += one;
      pos += length;
    }
  }
  return out;
}

}  // namespace zarp::model_runtime
