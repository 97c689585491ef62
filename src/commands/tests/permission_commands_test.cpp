// The permission commands through the dispatcher over stand-in sources: the
// arguments (texts required, null allowed), the answers, and what a dying
// worker answers for each command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "command_harness.h"
#include "zarp/commands/permission_commands.h"

namespace zarp::dispatch::testing {
namespace {

struct PermissionCommands : ::testing::Test {
  CommandHarness harness;
  bool throw_in_sources = false;
  std::vector<std::string> guided;

  PermissionCommands() {
    harness.registry = CommandRegistry();
    // The flag is read when the factory runs, not at registration, so a test can make the sources
    // fail after the commands are registered.
    commands::register_permission_commands(harness.registry, [this](shell::App&) {
      if (throw_in_sources) throw std::runtime_error("bridge library broke");
      // These answers decide the status below: `available` false makes reminders "unsupported",
      // "denied" passes through for notifications, and code 1 makes the microphone "granted" while
      // code 3 leaves the other kinds "unknown".
      return services::PermissionSources{[](std::string_view) -> Result<Json> {
                                           return Json{{"available", false}};
                                         },
                                         [](bool) -> Result<std::string> { return std::string("denied"); },
                                         [](const std::string& kind) { return kind == "microphone" ? 1 : 3; },
                                         [](const std::string&) -> Result<std::int32_t> { return 1; },
                                         [this](const std::string& kind, const std::string& texts) -> Status {
                                           // The texts arrive as JSON text, so an entry reads as
                                           // the kind, a space and the JSON.
                                           guided.push_back(kind + " " + texts);
                                           return ok();
                                         }};
    });
  }
  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(PermissionCommands, StatusAndRequestAnswers) {
  EXPECT_EQ(outcome("permission_status"),
            R"({"accessibility":"unknown","location":"unknown","microphone":"granted","notifications":"denied",)"
            R"("reminders":"unsupported","screen-recording":"unknown","system-audio":"unknown"})");
  EXPECT_EQ(outcome("permission_request", R"({"kind":"microphone","texts":{}})"), "\"granted\"");
  EXPECT_EQ(outcome("permission_request", R"({"kind":"reminders","texts":{}})"), "\"unsupported\"");
  // Notifications are already denied, so the request leads to guidance and answers "guiding"
  // instead of a state.
  EXPECT_EQ(outcome("permission_request", R"({"kind":"notifications","texts":{"title":"Turn on"}})"), "\"guiding\"");
  EXPECT_EQ(outcome("permission_request", R"({"kind":"system-audio","texts":null})"), "\"guiding\"");
  // Only two requests guided the user; microphone and reminders were answered without it. Null
  // texts are passed on as the word `null`.
  EXPECT_EQ(guided, (std::vector<std::string>{R"(notifications {"title":"Turn on"})", "system-audio null"}));
  EXPECT_EQ(outcome("permission_request", R"({"kind":"camera","texts":{}})"), "未知的权限");
}

TEST_F(PermissionCommands, ArgumentsAndDyingWorkers) {
  // Null is allowed for `texts`, but leaving the key out is an argument error that names it.
  EXPECT_NE(outcome("permission_request", R"({"kind":"microphone"})").find("`texts`"), std::string::npos);
  EXPECT_NE(outcome("permission_request", R"({"kind":3,"texts":{}})").find("`kind`"), std::string::npos);
  throw_in_sources = true;
  // When the sources throw, status still gives the full list with each kind "unknown", whereas a
  // request fails with its own text.
  EXPECT_EQ(outcome("permission_status"),
            R"({"accessibility":"unknown","location":"unknown","microphone":"unknown","notifications":"unknown",)"
            R"("reminders":"unknown","screen-recording":"unknown","system-audio":"unknown"})");
  EXPECT_EQ(outcome("permission_request", R"({"kind":"microphone","texts":{}})"), "权限请求失败");
  EXPECT_TRUE(guided.empty());
}

}  // namespace
}  // namespace zarp::dispatch::testing
