/*
 * Answers the sign-in steps locally and hands other requests to the Calendar API fake. The path
 * alone picks the consent step, while the token step also needs a POST. Consent ends in a redirect
 * carrying a numbered code, which the token step recognises by its prefix alone, so issued codes
 * are not remembered and the same one can be exchanged again.
 */
#include "fake_google_oauth.h"

#include <map>

#include "zarp/base/encoding.h"
#include "zarp/calendar/google/event_mapping.h"

namespace zarp::calendar::google::testing {

namespace {

// Splits at '&' and then at the first '='. A pair without '=' is dropped and a repeated name keeps
// its last value: "a=1&b&a=2" gives just a = 2.
std::map<std::string, std::string> form_pairs(std::string_view text) {
  std::map<std::string, std::string> pairs;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string value(pair.substr(eq + 1));
      // Must run before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
      // b+c".
      for (char& c : value)
        if (c == '+') c = ' ';
      pairs[std::string(pair.substr(0, eq))] = percent_decode(value);
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

FakeResponse json_answer(int status, const Json& body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = dump_json(body);
  return r;
}

}  // namespace

FakeResponse FakeGoogle::operator()(const FakeRequest& request) {
  const size_t q = request.target.find('?');
  const std::string path = request.target.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  if (path == "/o/oauth2/v2/auth") return consent(query);
  if (path == "/token" && request.method == "POST") return token(request.body);
  return api_(request);
}

// The user says yes at once.
FakeResponse FakeGoogle::consent(const std::string& query) {
  auto q = form_pairs(query);
  if (q["redirect_uri"].empty()) return json_answer(400, Json{{"error", "invalid_request"}});
  FakeResponse r;
  r.status = 302;
  r.headers = {{"Location", q["redirect_uri"] + "?code=fake-code-" + std::to_string(++codes_) +
                                "&state=" + percent_encode_unreserved(q["state"])}};
  return r;
}

FakeResponse FakeGoogle::token(const std::string& body) {
  auto form = form_pairs(body);
  Json answer = Json::object();
  // The number is taken before the grant is checked, so a refused request uses one up too.
  answer["access_token"] = "fake-access-" + std::to_string(++tokens_);
  answer["expires_in"] = 3600;
  answer["token_type"] = "Bearer";
  if (form["grant_type"] == "authorization_code") {
    if (!form["code"].starts_with("fake-code-")) return json_answer(400, Json{{"error", "invalid_grant"}});
    // A refresh answer leaves this field out, so the caller has to keep the token it already
    // holds.
    answer["refresh_token"] = "fake-refresh";
  } else if (form["grant_type"] != "refresh_token" || form["refresh_token"] != "fake-refresh") {
    return json_answer(400, Json{{"error", "invalid_grant"}});
  }
  answer["scope"] = google_default_scope();
  return json_answer(200, answer);
}

}  // namespace zarp::calendar::google::testing
