// What the task services' fakes share: a JSON reply and a query value.
#pragma once

#include <string>

#include "fake_http_server.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"

namespace zarp::tasks::testing {

inline net::testing::FakeResponse json_reply(int status, const Json& body) {
  return {status, {{"Content-Type", "application/json"}}, dump_json(body)};
}

// The percent-decoded value of the first parameter `name` in the request
// target's query; empty when there is none.
inline std::string query_value(const std::string& target, const std::string& name) {
  const auto q = target.find('?');
  if (q == std::string::npos) return "";
  const std::string query = target.substr(q + 1);
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const auto eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq)) == name)
      return eq == std::string::npos ? "" : percent_decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return "";
}

}  // namespace zarp::tasks::testing
