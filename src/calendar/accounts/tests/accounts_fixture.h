// The account tests' surroundings: the Outlook fixture (database, credential
// store, the fake Graph on a test CA that also names Google's hosts) and a
// Google environment over the same credential store and clock.
#pragma once

#include <chrono>

#include "outlook_fixture.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar::testing {

class AccountsFixture : public outlook::testing::OutlookFixture {
 protected:
  google::GoogleEnv google_env() {
    return {credentials::process_calendar_places(), [this] { return now_ms_.load(); },
            [](std::chrono::milliseconds) {}};
  }
};

}  // namespace zarp::calendar::testing
