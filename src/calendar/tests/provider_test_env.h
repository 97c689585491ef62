// What a provider test needs around it: the main database and the
// credential store in a temporary folder, and the HTTP client's transport
// settings pointed at local servers (trusting a test CA, no proxy).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cache_test_db.h"
#include "fake_http_server.h"
#include "zarp/net/net_settings.h"

namespace zarp::calendar::testing {

// A fake server's answer with a status, a body and headers.
net::testing::FakeResponse answer(int status, std::string body = "",
                                  std::vector<std::pair<std::string, std::string>> headers = {});

class ProviderTestEnv {
 public:
  ProviderTestEnv();

  // Trust `ca_file` and send the given hosts to local servers.
  void use_transport(const std::string& ca_file, std::vector<std::string> connect_to = {});
  void set_icloud_well_known(const std::string& address);

  std::string stored(const std::string& account);  // the credential text, "" when none
  void store(const std::string& account, const std::string& secret);

  CacheTestDb db;

 private:
  std::unique_ptr<net::ScopedNetSettings> settings_;
};

}  // namespace zarp::calendar::testing
