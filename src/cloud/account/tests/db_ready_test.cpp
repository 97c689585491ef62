/*
 * Runs the cloud readiness check against a table of environments. The lookup is injected, so the
 * variables of the test process play no part. The refused case has both a non-empty URL and a
 * token, and its refusal must match in text and in kind.
 */
#include <gtest/gtest.h>

#include <map>

#include "zarp/cloud_account/db_ready.h"
#include "zarp/db/main_database.h"

namespace zarp::cloud_account {
namespace {

TEST(CloudDbReady, RefusesOnlyARemoteReplica) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool ready;
  } cases[] = {
      {"nothing configured", {}, true},
      {"a URL without a token", {{"ZARP_REMOTE_DB_URL", "https://db.example"}}, true},
      {"an empty URL", {{"ZARP_REMOTE_DB_URL", ""}, {"ZARP_REMOTE_DB_TOKEN", "t"}}, true},
      {"a replica", {{"ZARP_REMOTE_DB_URL", "https://db.example"}, {"ZARP_REMOTE_DB_TOKEN", "t"}}, false},
  };
  for (const auto& c : cases) {
    // Answers nullopt for a name not in the map, so that an unset variable stays distinct from an
    // empty one.
    auto getenv_fn = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    Status ready = ensure_cloud_db_ready(getenv_fn);
    EXPECT_EQ(ready.ok(), c.ready) << c.what;
    if (!c.ready) {
      EXPECT_EQ(ready.error(), "CLOUD_LEGACY_DATABASE_SYNC_ENABLED");
      EXPECT_TRUE(ready.is(failure_kind(errors::kLegacyDatabaseSync)));
    }
  }
}

}  // namespace
}  // namespace zarp::cloud_account
