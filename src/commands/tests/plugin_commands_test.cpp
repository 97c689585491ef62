// The plugin commands through the dispatcher over a plugin host with the
// scripted engine: arguments are read before any plugin check, the main
// window's scope round trip, and the bridge's argument.
#include <gtest/gtest.h>

#include "command_harness.h"
#include "fake_engine.h"
#include "zarp/commands/plugin_commands.h"

namespace zarp::dispatch::testing {
namespace {

// The host is built with `false`, and the development commands then answer
// `plugin_dev_unavailable`. The registry holds only the plugin commands, bound to this host and to
// the harness's data folder, which is passed as a function returning a result.
struct PluginCommands : ::testing::Test {
  CommandHarness harness;
  plugin_webview::testing::FakeHost shipped{false};

  PluginCommands() {
    harness.registry = CommandRegistry();
    commands::register_plugin_commands(harness.registry, *shipped.host,
                                       [] { return Result<std::filesystem::path>(data_folder()); });
  }

  std::string outcome(const std::string& command, std::string_view body = "{}") {
    auto responder = harness.call_text(command, body);
    return responder->resolved ? dump_json(responder->value) : responder->value.get<std::string>();
  }
};

TEST_F(PluginCommands, ArgumentsComeBeforeTheDevelopmentGate) {
  EXPECT_EQ(outcome("plugin_dev_status"), "plugin_dev_unavailable");
  // The manifest is empty, and the answer is an argument error although development is
  // unavailable. That shows the order: a package is parsed before the gate is looked at.
  const std::string malformed =
      outcome("plugin_dev_start", R"({"package":{"manifest":{}},"grants":[],"workspaceEpoch":1})");
  EXPECT_TRUE(malformed.starts_with("invalid args `package` for command `plugin_dev_start`")) << malformed;
  EXPECT_EQ(outcome("plugin_dev_close", R"({"id":"plugin-dev-x"})"), "plugin_dev_unavailable");
  // This package is complete, so it gets past the argument reading and is stopped by the gate.
  EXPECT_EQ(
      outcome("plugin_local_install",
              R"({"package":{"manifest":{"id":"dev.a","version":"0.0.0-dev","apiVersion":2,)"
              R"("runtime":{"kind":"webview","entry":"a.js"},"permissions":[],"commands":[]},"files":{"a.js":""}},)"
              R"("grants":[],"workspaceEpoch":1,"context":"c"})"),
      "plugin_dev_unavailable");
  EXPECT_EQ(outcome("plugin_local_enable", R"({"id":"dev.a","enabled":true,"workspaceEpoch":1,"context":"c"})"),
            "plugin_dev_unavailable");
  const std::string no_request = outcome("plugin_bridge");
  EXPECT_NE(no_request.find("request"), std::string::npos) << no_request;
  // The request has all its fields plus an unknown `x`; the extra field alone makes it an argument
  // error.
  const std::string extra =
      outcome("plugin_bridge", R"({"request":{"sequence":1,"method":"runtime.ping","params":{},"x":1}})");
  EXPECT_TRUE(extra.starts_with("invalid args `request` for command `plugin_bridge`")) << extra;
}

TEST_F(PluginCommands, ScopeRoundTrip) {
  // The order matters: the context command hands out the token, the scope command ties it to
  // workspace epoch 1, and only then do the list calls have a scope to match.
  const std::string token = harness.call_text("plugin_local_context", "{}")->value.get<std::string>();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(outcome("plugin_local_scope",
                    R"({"owner":"local","workspaceEpoch":1,"context":")" + token + R"(","generation":1})"),
            "[]");
  EXPECT_EQ(outcome("plugin_local_list", R"({"workspaceEpoch":1,"context":")" + token + R"("})"), "[]");
  // The token is the same, but epoch 2 is not the one the scope was set with, so the call counts
  // as expired.
  EXPECT_EQ(outcome("plugin_local_list", R"({"workspaceEpoch":2,"context":")" + token + R"("})"),
            "plugin_local_scope_expired");
  // With no official plugin configured the catalog resolves to null, while an install fails with a
  // code of its own.
  EXPECT_EQ(outcome("plugin_official_catalog"), "null");
  EXPECT_EQ(
      outcome("plugin_official_install", R"({"version":"1.0.0","workspaceEpoch":1,"context":")" + token + R"("})"),
      "plugin_official_unconfigured");
  EXPECT_EQ(outcome("plugin_official_rollback", R"({"workspaceEpoch":1,"context":")" + token + R"("})"),
            "plugin_official_no_backup");
  // Generation 2 follows the scope's generation 1, and the suspend resolves although no plugin is
  // running.
  EXPECT_EQ(outcome("plugin_local_suspend",
                    R"({"workspaceEpoch":1,"lease":"x","context":")" + token + R"(","generation":2})"),
            "null");
}

}  // namespace
}  // namespace zarp::dispatch::testing
