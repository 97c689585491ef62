// A standalone Google for end-to-end tests of the real program: the Calendar
// API fake of the provider tests behind HTTPS (certificates of a throwaway
// CA naming Google's hosts) and plain HTTP on 127.0.0.1, plus the two OAuth
// steps: the consent page approves at once by redirecting to the caller's
// redirect_uri with a code, and the token endpoint answers codes and
// refresh tokens. Prints one JSON line with what the program needs, then
// serves until SIGINT or SIGTERM. The plain-HTTP side also takes a test's
// control requests (a create left unanswered, the writes seen), which the
// program never reaches: it talks to the HTTPS side by Google's host names.
// docs/calendar-test-services.md.
//
//   zarp_fake_google_server --dir FOLDER [--primary ADDRESS] [--calendar ID[:readonly]]...
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fake_google_oauth.h"
#include "fake_http_server.h"
#include "zarp/base/json.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/net/net_settings.h"

namespace {

using zarp::Json;
using zarp::net::testing::FakeRequest;
using zarp::net::testing::FakeResponse;
using zarp::net::testing::host_of;

bool is_event_create(const FakeRequest& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  return request.method == "POST" && path.starts_with("/calendar/v3/calendars/") && path.ends_with("/events");
}

FakeResponse json_reply(const Json& body) {
  FakeResponse r;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = zarp::dump_json(body);
  return r;
}

// What the plain-HTTP side answers before the API: the next event create is
// applied and then never answered (as a reply lost when the caller dies in
// the middle of its request), or the list of writes seen so far.
std::optional<FakeResponse> control(zarp::calendar::google::testing::FakeGoogleCalendar& api,
                                    const FakeRequest& request) {
  if (request.target == "/control/stall-next-create" && request.method == "POST") {
    FakeResponse stalled;
    stalled.stall = true;
    api.intercept({is_event_create, stalled, true});
    return json_reply(Json::object());
  }
  if (request.target == "/control/writes" && request.method == "GET") {
    Json writes = Json::array();
    for (const FakeRequest& seen : api.writes()) {
      Json entry = Json::object();
      entry["method"] = seen.method;
      entry["target"] = seen.target;
      writes.push_back(entry);
    }
    return json_reply(writes);
  }
  return std::nullopt;
}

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
  zarp::calendar::google::testing::FakeGoogle google(api);
  auto handler = [&google](const FakeRequest& request) { return google(request); };
  zarp::net::testing::FakeHttpServer https(handler, &certs);
  zarp::net::testing::FakeHttpServer http([&api, &google](const FakeRequest& request) {
    if (std::optional<FakeResponse> answer = control(api, request)) return *answer;
    return google(request);
  });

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
