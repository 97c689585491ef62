// Calendar commands called through the real dispatcher, with the test's own
// main database and credential folder (each test runs in its own process).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "command_harness.h"
#include "provider_test_env.h"
#include "write_rows.h"

namespace zarp::commands::testing {

class CalendarCommands : public ::testing::Test {
 protected:
  // The answer of a call that must resolve (null when it rejected).
  Json resolved(const std::string& name, Json args) {
    auto answer = harness.call(name, std::move(args));
    EXPECT_TRUE(answer->resolved) << name << ": " << answer->value.dump();
    return answer->resolved ? answer->value : Json(nullptr);
  }
  // The text of a call that must reject.
  std::string rejected(const std::string& name, Json args) {
    auto answer = harness.call(name, std::move(args));
    EXPECT_FALSE(answer->resolved) << name << " resolved with " << answer->value.dump();
    return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
  }
  std::string rejected_text(const std::string& name, std::string_view body) {
    auto answer = harness.call_text(name, body);
    EXPECT_FALSE(answer->resolved) << name << " resolved with " << answer->value.dump();
    return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
  }

  // Declared first: its data folder is replaced by the test's database below.
  dispatch::testing::CommandHarness harness;
  calendar::testing::ProviderTestEnv env;
  calendar::testing::WriteRows rows{env.db};
};

}  // namespace zarp::commands::testing
