#include "zarp/acl/glob.h"

namespace zarp::acl {

// Greedy match with backtracking to the last "*": linear in practice, never
// exponential, and no pattern compilation that could fail.
bool glob_match(std::string_view pattern, std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  std::size_t p = 0, t = 0, star = npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace zarp::acl
