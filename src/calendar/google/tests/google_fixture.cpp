/*
 * Lets tests of the Google calendar code run against one local HTTPS server. The certificates are
 * made once per suite; the constructor then builds, for each test, a credential store, an
 * environment with a fake clock and fake pauses, the server, and a settings override that sends
 * both Google host names to it. A test installs a handler with serve(), runs the code, then reads
 * back requests, pauses and stored credentials. Until serve() is called, requests get a 404.
 */
#include "google_fixture.h"

#include <stdlib.h>

#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar::google::testing {

FakeResponse json_reply(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

void GoogleFixture::SetUpTestSuite() {
  // The process id keeps test processes that run side by side from deleting each other's
  // certificates.
  certs_folder_ = std::filesystem::temp_directory_path() / ("zarp-google-tls-" + std::to_string(::getpid()));
  const auto settings = net::build_net_settings();
  certs_ = net::testing::make_test_certificates(
      certs_folder_, {host_of(google_calendar_api_base()), host_of(settings.services.google_oauth_token)});
}

void GoogleFixture::TearDownTestSuite() { std::filesystem::remove_all(certs_folder_); }

GoogleFixture::GoogleFixture() {
  std::filesystem::create_directories(root_ / "data");
  store_ = std::make_unique<credentials::CredentialStore>(root_ / "data" / "credentials");
  // Both callbacks capture this, so the environment must not outlive the fixture. A pause is
  // recorded and returns at once; it does not advance now_ms_.
  env_ = std::make_unique<GoogleEnv>(
      GoogleEnv{credentials::CalendarCredentialPlaces{*store_, "app.zarp.calendar.test", root_ / "data"},
                [this] { return now_ms_.load(); },
                [this](std::chrono::milliseconds d) {
                  std::lock_guard lock(pauses_mutex_);
                  pauses_.push_back(d);
                }});
  server_ =
      std::make_unique<net::testing::FakeHttpServer>([](const FakeRequest&) { return json_reply(404, "{}"); }, &certs_);
  net::NetSettings s = net::build_net_settings();
  s.transport.proxy = "";
  s.transport.ca_file = certs_.ca_file.string();
  s.transport.connect_to = {server_->connect_to(host_of(google_calendar_api_base())),
                            server_->connect_to(host_of(s.services.google_oauth_token))};
  settings_ = std::make_unique<net::ScopedNetSettings>(s);
  // The cache does not belong to the fixture: rules left by an earlier test would change the
  // request counts of the next.
  series_rule_cache_clear();
}

GoogleFixture::~GoogleFixture() {
  // The settings point at the server, so they go first. The server goes before the store, which
  // handlers may still write to.
  settings_.reset();
  server_.reset();
}

void GoogleFixture::serve(net::testing::FakeHandler handler) { server_->set_handler(std::move(handler)); }

std::vector<FakeRequest> GoogleFixture::requests() const { return server_->requests(); }

std::vector<FakeRequest> GoogleFixture::token_requests() const {
  std::vector<FakeRequest> out;
  const std::string token_host = host_of(net::net_settings().services.google_oauth_token);
  // Both hosts share one server, so only the Host header tells a token request from a Calendar
  // request.
  for (auto& r : server_->requests())
    if (r.header("Host").value_or("") == token_host) out.push_back(r);
  return out;
}

void GoogleFixture::store_secret(const credentials::GoogleSecret& secret) {
  auto written = credentials::credential_write(*store_, env_->places.service, credentials::kGoogleAccount,
                                               credentials::google_secret_to_json(secret));
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_TRUE(written.ok()) << written.error();
}

std::optional<std::string> GoogleFixture::stored_text() const {
  auto read = credentials::credential_read(*store_, env_->places.service, credentials::kGoogleAccount);
  if (!read.ok()) return std::nullopt;
  return *read;
}

credentials::GoogleSecret GoogleFixture::stored_secret() const {
  auto text = stored_text();
  if (!text) return {};
  return credentials::google_secret_from_json(*text).value_or({});
}

credentials::GoogleSecret GoogleFixture::valid_secret() const {
  // The values follow the field order: access token, refresh token, expiry, email, client id,
  // client secret, scope.
  return credentials::GoogleSecret{"at-1",
                                   "rt-1",
                                   now_s() + 3600,
                                   "me@example.com",
                                   "cid",
                                   "csecret",
                                   "https://www.googleapis.com/auth/calendar.events"};
}

std::vector<std::chrono::milliseconds> GoogleFixture::pauses() const {
  std::lock_guard lock(pauses_mutex_);
  return pauses_;
}

}  // namespace zarp::calendar::google::testing
