/*
 * Gives a provider test its own credential folder inside the test database's temporary folder and
 * adjusts the process-wide network settings. The constructor clears the proxy and keeps the scoped
 * settings for as long as the environment lives. Later setters copy the current settings, change
 * their own fields and put the result back, so earlier changes are kept. Failures in setup or in
 * the credential store are thrown as exceptions.
 */
#include "provider_test_env.h"

#include <stdexcept>

#include "zarp/credentials/store.h"

namespace zarp::calendar::testing {

net::testing::FakeResponse answer(int status, std::string body,
                                  std::vector<std::pair<std::string, std::string>> headers) {
  net::testing::FakeResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  return response;
}

ProviderTestEnv::ProviderTestEnv() {
  // Each test runs in its own process, so the process-wide folder is ours.
  Status init = credentials::credential_dir_init(db.folder.path / "credentials");
  if (!init.ok()) throw std::runtime_error(init.error());
  net::NetSettings settings = net::net_settings();
  settings.transport.proxy = "";
  settings_ = std::make_unique<net::ScopedNetSettings>(settings);
}

void ProviderTestEnv::use_transport(const std::string& ca_file, std::vector<std::string> connect_to) {
  net::NetSettings settings = net::net_settings();
  settings.transport.ca_file = ca_file;
  settings.transport.connect_to = std::move(connect_to);
  net::set_net_settings(settings);
}

void ProviderTestEnv::set_icloud_well_known(const std::string& address) {
  net::NetSettings settings = net::net_settings();
  settings.services.icloud_caldav_well_known = address;
  net::set_net_settings(settings);
}

std::string ProviderTestEnv::stored(const std::string& account) {
  credentials::ReadResult read = credentials::credential_read(credentials::app_service(), account);
  if (!read.ok()) throw std::runtime_error(read.error());
  // No entry and an empty secret both come back as "", so a caller cannot tell them apart.
  return read.value().value_or("");
}

void ProviderTestEnv::store(const std::string& account, const std::string& secret) {
  Status written = credentials::credential_write(credentials::app_service(), account, secret);
  if (!written.ok()) throw std::runtime_error(written.error());
}

}  // namespace zarp::calendar::testing
