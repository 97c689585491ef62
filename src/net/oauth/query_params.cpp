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

namespace zarp::oauth {
namespace {

std::string form_decode(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced)
    if (c == '+') c = ' ';
  return utf8_lossy(percent_decode(spaced));
}

}  // namespace

QueryPairs form_query_pairs(std::string_view query) {
  QueryPairs pairs;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(form_decode(name), form_decode(value));
  }
  return pairs;
}

std::optional<std::string> first_query_value(const QueryPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs)
    if (key == name) return value;
  return std::nullopt;
}

}  // namespace zarp::oauth
