// The shared helpers: permission changes from the native module, the table
// of cancelled requests, file removal and the plugin-card command check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake_app.h"
#include "zarp/island/fake_native.h"
#include "zarp/services/cancelled_requests.h"
#include "zarp/services/file_helpers.h"
#include "zarp/services/permission_changes.h"

namespace zarp::services {
namespace {

namespace fs = std::filesystem;

// After set-up, only two messages name a known kind exactly. The others stop at the parse, at the
// object check or at the kind check, which is case-sensitive.
TEST(PermissionChanges, OnlyTheSevenKindsStartAStatusReadAfterSetUp) {
  native_fake::reset();
  testing::FakeApp app;
  std::vector<std::string> read;
  // This step needs a process in which no set-up has run yet, because the slot is never cleared.
  permission_callback(R"({"kind":"microphone","status":1})");  // before set-up: ignored
  // The `spawn` given here runs its task in place, so reads and events are complete when the
  // callback returns.
  install_permission_callback(app, PermissionChanges{[&](const std::string& kind) -> std::optional<std::string> {
                                                       read.push_back(kind);
                                                       // A kind without a readable status is read but not
                                                       // announced, hence two reads and one event below.
                                                       if (kind == "location") return std::nullopt;
                                                       return "granted";
                                                     },
                                                     [](std::function<void()> task) { task(); }});
  ZarpHostCallback installed = native_fake::permission_callback();
  ASSERT_EQ(installed, &permission_callback);
  for (const char* message : {R"({"kind":"camera","status":1})", R"({"kind":"microphone"})", R"({"kind":"Location"})",
                              R"({"kind":"location","status":0})", R"(["notifications"])", "{", R"({"kind":3})"})
    installed(message);
  installed(nullptr);
  EXPECT_EQ(read, (std::vector<std::string>{"microphone", "location"}));
  const auto emitted = app.emitted_copy();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].label, "*");
  EXPECT_EQ(emitted[0].event, "permission-changed");
  // The microphone message carried no status, so "granted" can only come from the read.
  EXPECT_EQ(emitted[0].payload, (shell::Json{{"kind", "microphone"}, {"status", "granted"}}));
  EXPECT_EQ(permission_status_text(0), "notDetermined");
  EXPECT_EQ(permission_status_text(2), "denied");
  EXPECT_EQ(permission_status_text(3), "unknown");
}

TEST(CancelledRequests, RefreshEvictAndExpire) {
  using Clock = CancelledRequests::Clock;
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  CancelledRequests table;
  remember_cancelled_request(table, "a", t0);
  // Recording a known id moves its time and adds nothing, so "a" now counts from 30 s.
  remember_cancelled_request(table, "a", t0 + std::chrono::seconds(30));
  EXPECT_EQ(table.recorded.size(), 1u);
  EXPECT_EQ(table.recorded["a"], t0 + std::chrono::seconds(30));

  // These 63 ids and "a" fill the default capacity of 64, and "a" at 30 s is the single earliest.
  for (int i = 1; i < 64; ++i)
    remember_cancelled_request(table, "r" + std::to_string(i), t0 + std::chrono::seconds(31));
  ASSERT_EQ(table.recorded.size(), 64u);
  // Nothing has expired at 32 s, so room has to come from dropping the earliest entry.
  remember_cancelled_request(table, "new", t0 + std::chrono::seconds(32));
  EXPECT_EQ(table.recorded.size(), 64u);
  EXPECT_EQ(table.recorded.count("a"), 0u);  // the earliest went

  // At 151 s the entries of 31 s are exactly 120 s old: gone before the capacity check.
  remember_cancelled_request(table, "late", t0 + std::chrono::seconds(151));
  // "new", stamped at 32 s, is 119 s old and stays beside "late".
  EXPECT_EQ(table.recorded.size(), 2u);
  // An entry recorded after `now` stays.
  CancelledRequests ahead;
  remember_cancelled_request(ahead, "future", t0 + std::chrono::hours(1));
  remember_cancelled_request(ahead, "now", t0);
  EXPECT_EQ(ahead.recorded.size(), 2u);
}

TEST(RemoveFileIfPresent, MissingIsDoneAndAFolderIsAFailure) {
  std::string tmpl = (fs::temp_directory_path() / "zarp-remove-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so `tmpl` must be writable and is read
  // only afterwards.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "f") << "x";
  fs::create_symlink(dir / "f", dir / "link");
  // unlink removes the link itself and does not follow it, so the target must still be there.
  EXPECT_TRUE(remove_file_if_present((dir / "link").string()).ok());
  EXPECT_TRUE(fs::exists(dir / "f"));
  EXPECT_TRUE(remove_file_if_present((dir / "f").string()).ok());
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_TRUE(remove_file_if_present((dir / "f").string()).ok());
  // A missing parent folder gives ENOENT too, so this counts as done.
  EXPECT_TRUE(remove_file_if_present((dir / "no/such/file").string()).ok());
  fs::create_directory(dir / "folder");
  Status folder = remove_file_if_present((dir / "folder").string());
  ASSERT_FALSE(folder.ok());
  // Only the general form of the text is checked, because the error number for unlinking a folder
  // differs between systems.
  EXPECT_NE(folder.error().find("(os error "), std::string::npos) << folder.error();
  EXPECT_TRUE(fs::exists(dir / "folder"));
  // The length 3 keeps the NUL and the byte after it; a plain literal would end at "a".
  Status nul = remove_file_if_present(std::string("a\0b", 3));
  EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");
  fs::remove_all(dir);
}

TEST(ProjectionOffersCommand, ExactBytesOnly) {
  // The empty command is an ordinary value: it matches an action that has it, and nothing in an
  // empty list.
  const std::vector<ProjectionAction> actions{{"pause", "Pause"}, {"", "Nothing"}};
  EXPECT_TRUE(projection_offers_command(&actions, "pause"));
  EXPECT_FALSE(projection_offers_command(&actions, "Pause"));
  EXPECT_FALSE(projection_offers_command(&actions, "paus"));
  EXPECT_TRUE(projection_offers_command(&actions, ""));
  const std::vector<ProjectionAction> none;
  EXPECT_FALSE(projection_offers_command(&none, ""));
  EXPECT_FALSE(projection_offers_command(nullptr, "pause"));
}

}  // namespace
}  // namespace zarp::services
