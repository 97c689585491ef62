// The core's clipboard state against real folders: the preferences file's
// forms, the scope per owner, the messages handed to the native module and
// their order, and the failures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "zarp/base/fs.h"
#include "zarp/clipboard/clipboard_config.h"
#include "zarp/usage/usage_preferences.h"

namespace zarp::clipboard {
namespace {

// Gives each test its own folder and state instead of the process-wide one, and records the native
// calls as text in one list so that their order can be compared.
struct ClipboardConfig : ::testing::Test {
  std::filesystem::path data;
  ClipboardState state;
  std::vector<std::string> sent;
  ClipboardNative native{[this](const std::string& t) { sent.push_back("configure " + t); },
                         [this](const std::string& t) { sent.push_back("clear " + t); }};
  std::string owner;
  // Reads the member at each call, so a test switches accounts by assigning `owner`. The name
  // "fails" stands for a failed owner read.
  OwnerReader reader = [this]() -> Result<std::string> {
    if (owner == "fails") return fail("database busy");
    return owner;
  };

  ClipboardConfig() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zarp-clip-core-XXXXXX";
    data = mkdtemp(pattern);
  }
  ~ClipboardConfig() override { std::filesystem::remove_all(data); }

  // Builds the expected path from the scope key alone, independently of the state under test.
  std::filesystem::path scope_of(const std::string& who) { return data / "clipboard" / usage::scope_key(who); }
  // Creates the folder with default permissions, so the mode checks must use a scope that the code
  // under test created.
  void write(const std::filesystem::path& scope, const std::string& text) {
    std::filesystem::create_directories(scope);
    std::ofstream(scope / kPreferencesFile) << text;
  }
  // Folds success and failure into one string, so a test can compare either with a single
  // expectation.
  std::string configure(bool enabled, std::optional<bool> allowed = std::nullopt) {
    auto answer = clipboard_configure(state, {enabled, allowed}, reader, native);
    return answer.ok() ? dump_json(answer.value()) : "error: " + answer.error();
  }
};

TEST_F(ClipboardConfig, UnavailableBeforeTheSetUpButTheStatusAnswers) {
  EXPECT_EQ(configure(true), "error: clipboard_unavailable");
  auto cleared = clipboard_clear(state, reader, native);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "clipboard_unavailable");
  EXPECT_EQ(dump_json(clipboard_status(state)),
            R"({"supported":true,"enabled":false,"preferences":{"allowed":false},"recording":false,"scope":null})");
  // The missing root stops both commands before they reach the native module.
  EXPECT_TRUE(sent.empty());
}

// Permission is granted only by a boolean true in one of the two accepted shapes; malformed,
// repeated or trailing content reads as false.
TEST_F(ClipboardConfig, PreferencesFileForms) {
  const std::filesystem::path scope = data / "s";
  struct Case {
    const char* text;
    bool allowed;
  } cases[] = {
      {R"({"allowed":true})", true},
      {R"({"allowed":true,"other":1})", true},
      {"[true]", true},
      {"  {\"allowed\" : true}\n", true},
      {R"({"allowed":false})", false},
      {"{}", false},
      {R"({"allowed":"true"})", false},
      {R"({"allowed":true,"allowed":true})", false},
      {R"({"allowed":true} x)", false},
      {"[true,false]", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) {
    write(scope, c.text);
    EXPECT_EQ(read_clipboard_allowed(scope), c.allowed) << c.text;
  }
  // A missing folder reads the same as a refusal.
  EXPECT_FALSE(read_clipboard_allowed(data / "missing"));
}

TEST_F(ClipboardConfig, ConfigureFollowsTheScopeAndTellsTheModuleInOrder) {
  set_clipboard_folder(state, data);
  const std::filesystem::path local = scope_of("local");
  // No owner: the "local" scope; allowed false until the user agrees.
  EXPECT_EQ(configure(true),
            R"({"supported":true,"enabled":true,"preferences":{"allowed":false},"recording":false,"scope":")" +
                usage::scope_key("local") + "\"}");
  EXPECT_FALSE(std::filesystem::exists(local / kPreferencesFile)) << "nothing changed, nothing written";

  // The first call that differs from the loaded false, so it creates the scope folder and the file
  // checked below.
  EXPECT_NE(configure(true, true).find(R"("recording":true)"), std::string::npos);
  EXPECT_EQ(read_file(local / kPreferencesFile, 100).value(), R"({"allowed":true})");
  struct stat info {};
  ASSERT_EQ(::stat(local.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the history beside it holds copied text";
  ASSERT_EQ(::stat((local / kPreferencesFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The front end's switch off: the module stops, the permission stays.
  EXPECT_NE(configure(false).find(R"("enabled":false,"preferences":{"allowed":true},"recording":false)"),
            std::string::npos);

  // Signing in to an account with its own stored permission moves the scope
  // and reloads it; a failed owner read keeps the scope in use.
  write(scope_of("user-1"), R"({"allowed":false})");
  // The next call finds a new scope and replaces the permission true held for "local" with the
  // stored false.
  owner = "user-1";
  EXPECT_NE(configure(true).find(R"("allowed":false},"recording":false)"), std::string::npos);
  // The scope is unchanged, so nothing is reloaded and the module gets the same message again.
  owner = "fails";
  configure(true);
  // One message per configure call, including those that changed nothing.
  ASSERT_EQ(sent.size(), 5u);
  const std::string l = local.string(), u = scope_of("user-1").string();
  EXPECT_EQ(sent[0], "configure {\"active\":false,\"dir\":\"" + l + "\"}");
  EXPECT_EQ(sent[1], "configure {\"active\":true,\"dir\":\"" + l + "\"}");
  EXPECT_EQ(sent[2], "configure {\"active\":false,\"dir\":\"" + l + "\"}");
  // Inactive although the switch is on: the permission loaded for this account is false, and both
  // are needed.
  EXPECT_EQ(sent[3], "configure {\"active\":false,\"dir\":\"" + u + "\"}");
  EXPECT_EQ(sent[4], sent[3]);

  // The clear names the folder the core derived, as plain text.
  ASSERT_TRUE(clipboard_clear(state, reader, native).ok());
  // The owner read still fails here, so the folder is the one kept from "user-1".
  EXPECT_EQ(sent.back(), "clear " + u);
}

// The new permission differs from the loaded false, which forces a write, and creating the folder
// then fails on the plain file in its way.
TEST_F(ClipboardConfig, AFailedWriteRejectsKeepsTheValuesAndTellsTheModuleNothing) {
  set_clipboard_folder(state, data);
  // A file where the scope folder's parent should be.
  std::ofstream(data / "clipboard") << "x";
  const std::string answer = configure(true, true);
  // Only the prefix is compared, since the rest is the system's own message.
  EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
  EXPECT_TRUE(sent.empty());
  auto status = clipboard_status(state);
  // Both values were set in memory before the write was tried, so the status shows them despite
  // the error.
  EXPECT_TRUE(status["enabled"].get<bool>());
  EXPECT_TRUE(status["preferences"]["allowed"].get<bool>());
}

TEST_F(ClipboardConfig, ArgumentChecks) {
  EXPECT_EQ(clipboard_config_from_json(Json::object()).error(), "missing field `enabled`");
  // The number 1 is not converted to a boolean, nor is the text "yes" below.
  EXPECT_FALSE(clipboard_config_from_json(Json{{"enabled", 1}}).ok());
  EXPECT_FALSE(clipboard_config_from_json(Json{{"enabled", true}, {"allowed", "yes"}}).ok());
  auto config = clipboard_config_from_json(Json{{"enabled", true}, {"allowed", nullptr}});
  ASSERT_TRUE(config.ok());
  // Null means "unchanged", which differs from an explicit false.
  EXPECT_FALSE(config->allowed.has_value());
}

}  // namespace
}  // namespace zarp::clipboard
