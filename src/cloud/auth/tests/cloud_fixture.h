// The fake cloud over HTTPS, the process-wide data folder (main database and
// credential store) and the transport settings that reach the fake, for the
// tests of the cloud account.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "fake_cloud.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"
#include "zarp/net/net_settings.h"

namespace zarp::cloud_auth::testing {

namespace fs = std::filesystem;

// Creates the temporary folder on the first call and reuses it for the rest of the process. The
// database and the credential store are both pointed at its "data" folder, so this has to run
// before either is opened. mkdtemp fills in the name in place, which is why the path is taken from
// the string afterwards.
inline const fs::path& cloud_test_folder() {
  static const fs::path folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "zarp-cloud-auth-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path path = tmpl;
    db::set_data_folder_resolver([path] { return std::optional<fs::path>(path / "data"); });
    credentials::set_data_folder_resolver([path] { return std::optional<fs::path>(path / "data"); });
    fs::create_directories(path / "data");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(cloud_test_folder(), ignored);
    });
    return path;
  }();
  return folder;
}

// One HTTPS server serves a whole suite, as its start is shared; the users and the transport
// settings are renewed for each test.
class CloudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<FakeCloudServer>((cloud_test_folder() / "certs").string());
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    server_->reset_with_test_users();
    // Directs the transport to the fake for as long as this object lives.
    net_ = std::make_unique<net::ScopedNetSettings>(server_->net_settings());
  }
  // Dropped after each test, so that the settings end before the suite's server does.
  void TearDown() override { net_.reset(); }

  static FakeCloud& cloud() { return server_->cloud; }
  static CloudConfig config() {
    return CloudConfig{server_->backend_url(), server_->supabase_url(), std::string(kFakePublishableKey)};
  }

  static inline std::unique_ptr<FakeCloudServer> server_;
  std::unique_ptr<net::ScopedNetSettings> net_;
};

}  // namespace zarp::cloud_auth::testing
