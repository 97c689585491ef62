// A throwaway certificate authority and a server certificate, made with the
// openssl program at test time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarp::net::testing {

struct TestCertificates {
  std::filesystem::path ca_file, cert_file, key_file;
};

// The server certificate names 127.0.0.1, "localhost" and `dns_names` (real
// service hosts that a connect-to mapping sends to the fake). Throws when
// openssl fails.
TestCertificates make_test_certificates(const std::filesystem::path& folder,
                                        const std::vector<std::string>& dns_names = {});

}  // namespace zarp::net::testing
