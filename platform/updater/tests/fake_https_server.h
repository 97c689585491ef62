// A small HTTPS server on 127.0.0.1 for the updater's tests: serves fixed
// answers by path, one connection at a time, and records the request heads.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarp::updater::testing {

struct FakeAnswer {
  int status = 200;
  std::string body;
  // Content-Length announced; more than body.size() makes a truncated download.
  std::optional<std::size_t> announced_length;
};

// A throwaway certificate authority and a server certificate for 127.0.0.1,
// made with the openssl program in `folder`.
struct TestCertificates {
  std::filesystem::path ca_file, cert_file, key_file;
};
TestCertificates make_test_certificates(const std::filesystem::path& folder);

class FakeHttpsServer {
 public:
  explicit FakeHttpsServer(const TestCertificates& certs);
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  void set(const std::string& path, FakeAnswer answer);
  std::string url(const std::string& path) const;  // https://127.0.0.1:<port><path>
  std::vector<std::string> request_heads() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zarp::updater::testing
