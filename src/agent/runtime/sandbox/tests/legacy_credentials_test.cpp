// Before an agent starts, calendar sign-ins still kept in the data folder's
// legacy files move into the credential store, so that the files are gone
// before anything else could read them; a damaged file stops the start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/credentials/store.h"

namespace zarp::agent::sandbox {
namespace {

namespace fs = std::filesystem;
using namespace zarp::credentials;

TEST(LegacyCredentials, MovedIntoTheStoreOrStopTheStart) {
  const GoogleSecret google{"ya29.t", "1//r", 1767225600, "me@example.com", "client.apps", "shh", "calendar"};
  const ICloudLogin icloud{"me@icloud.com", "abcd-efgh-ijkl-mnop", "https://caldav.example/1/"};
  struct Case {
    std::string name;
    std::optional<std::string> google_file;
    std::optional<std::string> icloud_file;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"no legacy files", std::nullopt, std::nullopt, std::nullopt},
      {"both moved", google_secret_to_json(google), icloud_login_to_json(icloud), std::nullopt},
      {"a damaged iCloud file", std::nullopt, "{not json", credentials::errors::kICloudDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char pattern[] = "/tmp/zarp-legacy-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path data = root / "data";
    fs::create_directories(data);
    if (c.google_file) std::ofstream(data / "google-auth.json") << *c.google_file;
    if (c.icloud_file) std::ofstream(data / "icloud-auth.json") << *c.icloud_file;
    CredentialStore store(data / "credentials");
    CalendarCredentialPlaces places{store, "app.test", data};

    Status moved = legacy_credentials_migrate(places);
    if (c.failure) {
      ASSERT_FALSE(moved.ok());
      EXPECT_TRUE(moved.error().starts_with(*c.failure)) << moved.error();
    } else {
      ASSERT_TRUE(moved.ok()) << moved.error();
      EXPECT_FALSE(fs::exists(data / "google-auth.json"));
      EXPECT_FALSE(fs::exists(data / "icloud-auth.json"));
      if (c.google_file) {
        auto stored = google_secret_read(places);
        ASSERT_TRUE(stored.ok()) << stored.error();
        EXPECT_EQ(stored->secret, google);
      }
      if (c.icloud_file) {
        auto stored = icloud_login_read(places);
        ASSERT_TRUE(stored.ok()) << stored.error();
        EXPECT_EQ(*stored, icloud);
      }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace
}  // namespace zarp::agent::sandbox
