#include "zarp/base/errors.h"

#include <string.h>

namespace zarp {

std::string format_text(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  auto next = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != args.end()) {
      out.append(*next++);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

std::string os_error_text(int errnum) {
  // strerrordesc_np is locale-independent: the shell calls setlocale, and
  // these texts must not change language with it.
  const char* desc = strerrordesc_np(errnum);
  std::string number = std::to_string(errnum);
  std::string text = desc ? std::string(desc) : "Unknown error " + number;
  return text + " (os error " + number + ")";
}

}  // namespace zarp
