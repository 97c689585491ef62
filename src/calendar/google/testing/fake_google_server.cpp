// A standalone Google for end-to-end tests of the real program: the Calendar
// API fake of the provider tests behind HTTPS (certificates of a throwaway
// CA naming Google's hosts) and plain HTTP on 127.0.0.1, plus the two OAuth
// steps: the consent page approves at once by redirecting to the caller's
// redirect_uri with a code, and the token endpoint answers codes and
// refresh tokens. Prints one JSON line with what the program needs, then
// serves until SIGINT or SIGTERM. docs/calendar-test-services.md.
//
//   zarp_fake_google_server --dir FOLDER [--primary ADDRESS] [--calendar ID[:readonly]]...
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "fake_google_calendar.h"
#include "fake_http_server.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/net/net_settings.h"

namespace {

using zarp::Json;
using zarp::net::testing::FakeRequest;
using zarp::net::testing::FakeResponse;

std::string host_of(std::string_view address) {
  auto start = address.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  auto end = address.find_first_of(":/", start);
  return std::string(address.substr(start, end - start));
}

std::map<std::string, std::string> form_pairs(std::string_view text) {
  std::map<std::string, std::string> pairs;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string value(pair.substr(eq + 1));
      for (char& c : value)
        if (c == '+') c = ' ';
      pairs[std::string(pair.substr(0, eq))] = zarp::percent_decode(value);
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
  r.body = zarp::dump_json(body);
  return r;
}

class FakeGoogle {
 public:
  explicit FakeGoogle(zarp::calendar::google::testing::FakeGoogleCalendar& api) : api_(api) {}

  FakeResponse operator()(const FakeRequest& request) {
    const size_t q = request.target.find('?');
    const std::string path = request.target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
    if (path == "/o/oauth2/v2/auth") return consent(query);
    if (path == "/token" && request.method == "POST") return token(request.body);
    return api_(request);
  }

 private:
  // The user says yes at once.
  FakeResponse consent(const std::string& query) {
    auto q = form_pairs(query);
    if (q["redirect_uri"].empty()) return json_answer(400, Json{{"error", "invalid_request"}});
    FakeResponse r;
    r.status = 302;
    r.headers = {{"Location", q["redirect_uri"] + "?code=fake-code-" + std::to_string(++codes_) +
                                  "&state=" + zarp::percent_encode_unreserved(q["state"])}};
    return r;
  }

  FakeResponse token(const std::string& body) {
    auto form = form_pairs(body);
    Json answer = Json::object();
    answer["access_token"] = "fake-access-" + std::to_string(++tokens_);
    answer["expires_in"] = 3600;
    answer["token_type"] = "Bearer";
    if (form["grant_type"] == "authorization_code") {
      if (!form["code"].starts_with("fake-code-")) return json_answer(400, Json{{"error", "invalid_grant"}});
      answer["refresh_token"] = "fake-refresh";
    } else if (form["grant_type"] != "refresh_token" || form["refresh_token"] != "fake-refresh") {
      return json_answer(400, Json{{"error", "invalid_grant"}});
    }
    answer["scope"] = zarp::calendar::google_default_scope();
    return json_answer(200, answer);
  }

  zarp::calendar::google::testing::FakeGoogleCalendar& api_;
  std::atomic<int> codes_{0};
  std::atomic<int> tokens_{0};
};

int usage() {
  std::cerr << "usage: zarp_fake_google_server --dir FOLDER [--primary ADDRESS] [--calendar ID[:readonly]]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir;
  std::string primary = "tester@example.com";
  std::vector<std::string> calendars;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") dir = argv[i + 1];
    else if (option == "--primary") primary = argv[i + 1];
    else if (option == "--calendar") calendars.push_back(argv[i + 1]);
    else return usage();
  }
  if (dir.empty() || argc % 2 == 0) return usage();

  // Blocked before any thread starts, so that only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const std::string api_host = host_of(zarp::calendar::google_calendar_api_base());
  const std::string token_address = zarp::net::build_net_settings().services.google_oauth_token;
  const std::string token_host = host_of(token_address);
  std::filesystem::create_directories(dir);
  const auto certs = zarp::net::testing::make_test_certificates(dir, {api_host, token_host});

  zarp::calendar::google::testing::FakeGoogleCalendar api;
  api.set_primary(primary);
  for (const std::string& entry : calendars) {
    const bool read_only = entry.ends_with(":readonly");
    api.add_calendar(read_only ? entry.substr(0, entry.size() - 9) : entry, !read_only);
  }
  FakeGoogle google(api);
  auto handler = [&google](const FakeRequest& request) { return google(request); };
  zarp::net::testing::FakeHttpServer https(handler, &certs);
  zarp::net::testing::FakeHttpServer http(handler);

  Json ready = Json::object();
  ready["httpsPort"] = https.port();
  ready["httpPort"] = http.port();
  ready["caFile"] = certs.ca_file.string();
  ready["connectTo"] = https.connect_to(api_host) + " " + https.connect_to(token_host);
  ready["authorizeUrl"] = http.url("/o/oauth2/v2/auth");
  ready["tokenUrl"] = token_address;
  ready["apiUrl"] = http.url("/calendar/v3");
  std::cout << zarp::dump_json(ready) << std::endl;

  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
