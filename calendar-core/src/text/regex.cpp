/*
 * Compiles patterns with PCRE2 and runs them over UTF-8 subjects. A compiled pattern sits in a
 * shared Code, so copies of a Regex use the same one and the last owner frees it. Both find and
 * find_all go through match_at, which turns PCRE2's offset pairs into byte spans; replace_all
 * copies the text between the matches that find_all returns.
 */
#include "zarp/calendar/text/regex.h"

// Must stand before pcre2.h, which uses it to map the plain pcre2_ names to their 8-bit versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

namespace {

// Frees its block on every return from match_at; a copy would free the same block twice.
struct MatchData {
  pcre2_match_data* data;
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "unknown PCRE2 error" : std::string(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                   &error, &offset, nullptr);
  if (code == nullptr) return fail(pcre2_message(error) + " at offset " + std::to_string(offset));
  // JIT is an optimisation only: matching works the same without it.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto owned = std::make_shared<Code>();
  owned->code = code;
  return Regex(std::move(owned));
}

std::optional<RegexMatch> Regex::find(std::string_view subject, size_t start) const {
  return match_at(subject, start, 0);
}

std::optional<RegexMatch> Regex::match_at(std::string_view subject, size_t start, uint32_t options) const {
  if (start > subject.size()) return std::nullopt;
  MatchData match(code_->code);
  if (match.data == nullptr) return std::nullopt;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, options,
                             match.data, nullptr);
  // A negative rc means no match or an error, such as invalid UTF-8; callers see both as no match.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
  const uint32_t pairs = pcre2_get_ovector_count(match.data);
  RegexMatch out;
  out.whole = {ovector[0], ovector[1]};
  for (uint32_t i = 1; i < pairs; ++i) {
    // rc is one more than the highest group that was set: "(a)|(b)" on "a" gives rc 2 with 3
    // pairs, so group 2 is stored as unset.
    if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
      out.groups.push_back(RegexSpan{ovector[2 * i], ovector[2 * i + 1]});
    else out.groups.push_back(std::nullopt);
  }
  return out;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  size_t start = 0;
  // PCRE2 checks the whole subject's UTF-8 on every call unless told not to:
  // once the first call has, the later ones skip it (each starts at a
  // character boundary), so that many matches cost linear time.
  uint32_t options = 0;
  while (auto match = match_at(subject, start, options)) {
    options = PCRE2_NO_UTF_CHECK;
    start = match->whole.end;
    // An empty match ends where it began, so searching again from there would find it forever. For
    // "x*" on "中x文" the searches start at 0, 3, 4 and 7; at 7 no character is left to step over
    // and the loop ends.
    if (match->whole.end == match->whole.begin) {
      if (start >= subject.size()) {
        matches.push_back(std::move(*match));
        break;
      }
      start += decode_utf8_at(subject, start).length;
    }
    matches.push_back(std::move(*match));
  }
  return matches;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out;
  size_t copied = 0;
  for (const auto& match : find_all(subject)) {
    out.append(subject.substr(copied, match.whole.begin - copied));
    out.append(replacement);
    copied = match.whole.end;
  }
  out.append(subject.substr(copied));
  return out;
}

}  // namespace zarp::calendar
