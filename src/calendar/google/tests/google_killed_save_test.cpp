// A process killed between the "uncertain" and the "applied" record of an
// audited Google save: the fake Calendar API applies the create and never
// answers, the test kills the saving process with SIGKILL. The next start
// reports the record still uncertain, a retry completes the write through
// its creation mark instead of making a second event, and the start after
// it reports nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "fake_google_calendar.h"
#include "google_fixture.h"
#include "provider_test_env.h"
#include "write_rows.h"
#include "zarp/base/child_process.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/checkout/paths.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar::google {
namespace {

using calendar::testing::WriteRows;
using testing::FakeGoogleCalendar;
using testing::FakeRequest;

constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";

class KilledSave : public testing::GoogleFixture {
 protected:
  KilledSave() {
    fake_->add_calendar("work");
    std::shared_ptr<FakeGoogleCalendar> fake = fake_;
    serve([fake](const FakeRequest& r) { return (*fake)(r); });
    // The probe reads the token from the process-wide store in the folder.
    credentials::GoogleSecret secret = valid_secret();
    secret.expires_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
        3600;
    env_.store(credentials::kGoogleAccount, credentials::google_secret_to_json(secret));
    Json settings = Json::object();
    settings["google"] = WriteRows::provider_entry("me@example.com", "work");
    rows_.connections(settings);
    rows_.block("b1", "google", "work", Json{{"remoteCreateId", kClientId}});
    rows_.proposal("p1", "applying", R"({"google":"me@example.com"})", std::nullopt);
    rows_.applying("op1", "p1", {"a1"});
  }

  Result<ChildProcess> start(const std::string& command) {
    std::vector<std::string> args = {command, env_.db.folder.path.string(), certs_.ca_file.string()};
    for (const std::string& entry : net::net_settings().transport.connect_to) args.push_back(entry);
    return ChildProcess::start(zarp::checkout::build_path(ZARP_AUDITED_SAVE_PROBE).string(), args);
  }
  ChildOutput run(const std::string& command) {
    Result<ChildProcess> child = start(command);
    EXPECT_TRUE(child.ok()) << child.error();
    Result<ChildOutput> out = child->finish();
    EXPECT_TRUE(out.ok()) << out.error();
    return out.ok() ? *out : ChildOutput{};
  }
  std::vector<std::string> stored_statuses() {
    std::vector<std::string> out;
    auto rows =
        env_.db.conn.query_all("SELECT json_extract(payload, '$.status') FROM ai_remote_changes ORDER BY rowid");
    for (const db::Row& row : rows.value()) out.push_back(db::sqlite::row_get_text(row, 0).value_or("?"));
    return out;
  }

  calendar::testing::ProviderTestEnv env_;
  WriteRows rows_{env_.db};
  std::shared_ptr<FakeGoogleCalendar> fake_ = std::make_shared<FakeGoogleCalendar>();
};

TEST_F(KilledSave, TheNextStartReportsTheUncertainWriteAndTheRetryMakesNoSecondEvent) {
  // Google takes the create, and the answer never comes.
  net::testing::FakeResponse stalled;
  stalled.stall = true;
  fake_->intercept({[](const FakeRequest& r) { return r.method == "POST"; }, stalled, true});
  Result<ChildProcess> saving = start("save");
  ASSERT_TRUE(saving.ok()) << saving.error();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fake_->count("POST") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(fake_->count("POST"), 1u) << "the probe never sent its create";
  ::kill(saving->pid(), SIGKILL);
  Result<ChildOutput> killed = saving->finish();
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->signal, SIGKILL);
  EXPECT_TRUE(fake_->get("work", kClientId));                           // the event exists at Google ...
  EXPECT_EQ(stored_statuses(), std::vector<std::string>{"uncertain"});  // ... but its write is not confirmed

  ChildOutput reported = run("report");
  ASSERT_TRUE(reported.succeeded()) << reported.err;
  EXPECT_EQ(std::count(reported.out.begin(), reported.out.end(), '\n'), 1) << reported.out;
  EXPECT_NE(reported.out.find("proposal a1 to google calendar work"), std::string::npos) << reported.out;
  EXPECT_NE(reported.out.find(std::string("/events/") + kClientId), std::string::npos) << reported.out;

  ChildOutput retried = run("save");
  ASSERT_TRUE(retried.succeeded()) << retried.err;
  EXPECT_EQ(retried.out, std::string("saved ") + kClientId + "\n");
  EXPECT_EQ(fake_->count("POST"), 1u);   // no second create
  EXPECT_EQ(fake_->count("PATCH"), 1u);  // the retry completed the first one
  EXPECT_EQ(stored_statuses(), (std::vector<std::string>{"uncertain", "applied"}));
  // The killed attempt's record stays as it was left; the retry's own record
  // is the applied one, so the next start has nothing to report.
  ChildOutput later = run("report");
  ASSERT_TRUE(later.succeeded()) << later.err;
  EXPECT_EQ(later.out, "");
}

}  // namespace
}  // namespace zarp::calendar::google
