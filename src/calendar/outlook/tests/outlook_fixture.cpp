/*
 * Builds the surroundings the Outlook tests share. A suite makes one set of certificates in a
 * temporary folder; each test gets its own fake server using them, and a transport that sends the
 * Microsoft hosts there and trusts the test CA. The environment reads its clock from now_ms_, so a
 * test moves time by setting that value. Credentials go through the store as JSON text, which the
 * helpers write and read back.
 */
#include "outlook_fixture.h"

#include <unistd.h>

#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"

namespace zarp::calendar::outlook::testing {
void OutlookFixture::SetUpTestSuite() {
  // The process id keeps test processes that run side by side from removing each other's folder.
  certs_folder_ = std::filesystem::temp_directory_path() / ("zarp-outlook-tls-" + std::to_string(::getpid()));
  // Google's hosts too: the account tests serve both providers with one CA.
  const auto services = net::build_net_settings().services;
  certs_ = net::testing::make_test_certificates(
      certs_folder_, {std::string(kGraphHost), host_of(services.microsoft_oauth_token),
                      host_of(google_calendar_api_base()), host_of(services.google_oauth_token)});
}

void OutlookFixture::TearDownTestSuite() { std::filesystem::remove_all(certs_folder_); }

OutlookFixture::OutlookFixture() {
  env_ = std::make_unique<OutlookEnv>(
      OutlookEnv{credentials::process_calendar_places(), [this] { return now_ms_.load(); }, "client-1"});
  graph_ = std::make_unique<FakeGraph>(certs_);
  provider_env_.use_transport(certs_.ca_file.string(), {graph_->connect_to_graph(), graph_->connect_to_login()});
  // The cache is shared by the whole process, so rules from an earlier test would otherwise still
  // be found.
  series_rule_cache_clear();
}

OutlookFixture::~OutlookFixture() { graph_.reset(); }

OutlookCredential OutlookFixture::valid_credential() const {
  return OutlookCredential{"at-1", "rt-1", now_s() + 3600, kAccount, "client-1", kWriteGrant};
}

void OutlookFixture::store_credential(const OutlookCredential& credential) {
  provider_env_.store(kOutlookCredentialAccount, outlook_credential_json(credential));
}

std::optional<std::string> OutlookFixture::stored_text() const {
  auto read = credentials::credential_read(credentials::app_service(), kOutlookCredentialAccount);
  if (!read.ok() || !read->has_value()) return std::nullopt;
  return **read;
}

// Nothing stored, a failed read and text that does not parse all come back as nothing.
std::optional<OutlookCredential> OutlookFixture::stored_credential() const {
  auto text = stored_text();
  if (!text) return std::nullopt;
  auto credential = outlook_credential_from_json(*text);
  if (!credential.ok()) return std::nullopt;
  return *credential;
}

void OutlookFixture::add_two_calendars() {
  auto guard = graph_->lock();
  graph_->data().calendars = {graph_calendar("work", "Work", true, true), graph_calendar("team", "Team", false)};
  graph_->data().events["work"] = {};
  graph_->data().events["team"] = {};
}

}  // namespace zarp::calendar::outlook::testing
