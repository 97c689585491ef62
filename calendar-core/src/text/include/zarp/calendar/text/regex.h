// Unicode regular expressions over UTF-8 text (PCRE2 with UTF and Unicode
// properties: \s is Unicode white space, \p{..} classes work, "." stops at a
// line feed; alternatives are tried left to right, the leftmost match wins).
// A compiled pattern is read-only: any number of threads may match with it at
// once, each call using match data of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::calendar {

struct RegexSpan {
  size_t begin = 0;  // byte offsets into the subject
  size_t end = 0;
  std::string_view of(std::string_view subject) const { return subject.substr(begin, end - begin); }
};

struct RegexMatch {
  RegexSpan whole;
  std::vector<std::optional<RegexSpan>> groups;  // group 1 at index 0; unset groups are empty
};

class Regex {
 public:
  // The pattern compiled, or PCRE2's description of the fault with its offset.
  static Result<Regex> compile(std::string_view pattern);

  // The leftmost match starting at or after byte `start`. A subject that is
  // not valid UTF-8 never matches.
  std::optional<RegexMatch> find(std::string_view subject, size_t start = 0) const;
  bool found_in(std::string_view subject) const { return find(subject).has_value(); }
  // Every non-overlapping match, left to right; after an empty match the
  // search moves on by one character.
  std::vector<RegexMatch> find_all(std::string_view subject) const;
  // Every match replaced by `replacement` taken literally.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  struct Code;
  explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::optional<RegexMatch> match_at(std::string_view subject, size_t start, uint32_t options) const;
  std::shared_ptr<const Code> code_;
};

}  // namespace zarp::calendar
