#include "zarp/oauth/query_params.h"

#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"

namespace zarp::oauth {
std::optional<std::string> query_param_value(std::string_view target, std::string_view name) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(question + 1);
  while (true) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (pair.substr(0, eq) == name) {
      std::string value = percent_decode(pair.substr(eq + 1));
      if (!is_valid_utf8(value)) return std::nullopt;
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest = rest.substr(amp + 1);
  }
}

}  // namespace zarp::oauth
