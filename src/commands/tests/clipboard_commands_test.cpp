// The clipboard commands through the dispatcher, with the program's calls
// into the native module (its fake records them): the argument check, the
// configure and the clear of the folder the core derives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "command_harness.h"
#include "zarp/commands/clipboard_commands.h"
#include "zarp/island/fake_native.h"
#include "zarp/usage/usage_preferences.h"

namespace zarp::dispatch::testing {
namespace {

struct ClipboardCommands : ::testing::Test {
  CommandHarness harness;
  clipboard::ClipboardState state;
  std::filesystem::path data;

  ClipboardCommands() {
    char pattern[] = "/tmp/zarp-clip-cmd-XXXXXX";
    data = mkdtemp(pattern);
    native_fake::reset();
    harness.registry = CommandRegistry();
    commands::register_clipboard_commands(
        harness.registry, state, [] { return Result<std::string>(std::string("user-3")); },
        commands::module_clipboard_calls);
  }
  ~ClipboardCommands() override { std::filesystem::remove_all(data); }

  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(ClipboardCommands, ConfigureAndClearReachTheModuleWithTheDerivedFolder) {
  EXPECT_EQ(outcome("clipboard_configure", R"({"config":{"enabled":true}})"), "clipboard_unavailable");
  EXPECT_EQ(outcome("clipboard_configure", R"({"config":{}})"),
            "invalid args `config` for command `clipboard_configure`: missing field `enabled`");
  clipboard::set_clipboard_folder(state, data);
  const std::string scope = (data / "clipboard" / usage::scope_key("user-3")).string();
  EXPECT_EQ(outcome("clipboard_configure", R"({"config":{"enabled":true,"allowed":true}})"),
            R"({"supported":true,"enabled":true,"preferences":{"allowed":true},"recording":true,"scope":")" +
                usage::scope_key("user-3") + "\"}");
  EXPECT_EQ(outcome("clipboard_status"),
            R"({"supported":true,"enabled":true,"preferences":{"allowed":true},"recording":true,"scope":")" +
                usage::scope_key("user-3") + "\"}");
  // Whatever the front end passes, the clear names the core's own folder.
  EXPECT_EQ(outcome("clipboard_clear", R"({"dir":"/home"})"), "null");
  EXPECT_EQ(native_fake::texts_of("zarp_clipboard_configure"),
            std::vector<std::string>{R"({"active":true,"dir":")" + scope + "\"}"});
  EXPECT_EQ(native_fake::texts_of("zarp_clipboard_clear"), std::vector<std::string>{scope});
}

}  // namespace
}  // namespace zarp::dispatch::testing
