// Private files and the Cursor agent's session folder, over folders made for
// each test.
#include "zarp/agent/folders/private_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "zarp/base/errors.h"

namespace zarp::agent::folders {
namespace {

namespace fs = std::filesystem;

// Looks at the path itself with lstat, so a link gives its own mode and not its target's. The mask
// drops the file type bits: a regular file whose st_mode is 0100600 comes back as 0600.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A file that cannot be opened reads as empty text rather than failing here, so a comparison with
// non-empty text is what reports it.
std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a folder of its own, removed with everything in it afterwards, so that what one
// test plants cannot reach the next.
class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, which is why the pattern is a
    // mutable string; `root` is taken from it after the call.
    std::string pattern = (fs::temp_directory_path() / "zarp-folders-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  void plant(const fs::path& path, const std::string& text, mode_t mode) {
    // The unnamed stream is closed at the end of this statement, so the text is written out before
    // the mode changes. The explicit chmod makes the mode exact, whatever umask the test runs
    // under.
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting lets the list be compared with a fixed one.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root;
};

TEST_F(PrivateFiles, ReplacesAnOpenFileWithAPrivateOneHoldingOnlyTheNewBytes) {
  fs::path file = root / "snapshot.json";
  // The earlier text is longer than the new one, so a write over the old bytes without truncation
  // would leave a tail behind. The 0644 mode would show through if the old file's mode were
  // carried over.
  plant(file, "a much longer earlier content that must not survive", 0644);
  ASSERT_TRUE(write_private_file(file, "{}").ok());
  EXPECT_EQ(contents(file), "{}");
  EXPECT_EQ(mode_of(file), 0600);
  // Written through a temporary name that is gone afterwards.
  EXPECT_EQ(names(), std::vector<std::string>{"snapshot.json"});
}

TEST_F(PrivateFiles, ALinkAtThePathIsReplacedNotWrittenThrough) {
  fs::path elsewhere = root / "elsewhere";
  plant(elsewhere, "theirs", 0644);
  fs::path file = root / "owner.json";
  // Following this link would turn "theirs" into "ours" or tighten the 0644 mode; the checks below
  // look at both sides of the link.
  fs::create_symlink(elsewhere, file);
  ASSERT_TRUE(write_private_file(file, "ours").ok());
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(contents(file), "ours");
  EXPECT_EQ(contents(elsewhere), "theirs");
  EXPECT_EQ(mode_of(elsewhere), 0644);
}

TEST_F(PrivateFiles, AFileThatCannotBeWrittenGivesTheRunsText) {
  // The parent folder does not exist and is not made by the write, so the call has to report a
  // failure.
  Status status = write_private_file(root / "missing-folder" / "x.json", "{}");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.failure().text, errors::kWriteFailed);
}

TEST_F(PrivateFiles, SessionsFolderIsMadeWithItsParentsAndClosed) {
  fs::path data = root / "home" / ".local" / "share" / "app";
  // Nothing below `root` exists yet, so the call has to make each level from "home" down to
  // "acp-sessions".
  auto resolver = [&]() -> Result<fs::path> { return data; };
  std::optional<fs::path> sessions = cursor_sessions_dir(resolver);
  ASSERT_TRUE(sessions);
  EXPECT_EQ(*sessions, data / "cursor" / "acp-sessions");
  EXPECT_TRUE(fs::is_directory(*sessions));
  EXPECT_EQ(mode_of(data / "cursor"), 0700);
  EXPECT_EQ(mode_of(*sessions), 0700);

  // An earlier, open folder is closed on the next call; its contents stay.
  ASSERT_EQ(::chmod((data / "cursor").c_str(), 0755), 0);
  // A file placed inside shows whether the second call keeps the folder or makes a new one in its
  // place.
  std::ofstream(*sessions / "session-1") << "kept";
  ASSERT_EQ(cursor_sessions_dir(resolver), sessions);
  EXPECT_EQ(mode_of(data / "cursor"), 0700);
  EXPECT_EQ(contents(*sessions / "session-1"), "kept");
}

TEST_F(PrivateFiles, SessionsFolderIsNothingWhenItCannotBeMade) {
  // No data folder at all, and a file where the "cursor" folder belongs.
  auto no_home = []() -> Result<fs::path> { return fail("no home"); };
  EXPECT_FALSE(cursor_sessions_dir(no_home));
  // With `root` as the data folder, "cursor" would be made at this very path, where a plain file
  // now stands in the way.
  plant(root / "cursor", "", 0600);
  EXPECT_FALSE(cursor_sessions_dir([&]() -> Result<fs::path> { return root; }));
}

TEST_F(PrivateFiles, SessionsLinkCases) {
  fs::path sessions = root / "data" / "cursor" / "acp-sessions";
  fs::create_directories(sessions);
  struct Case {
    const char* name;
    std::function<void(const fs::path& config)> plant;  // what the config folder holds first
    bool ok;
    // Dereferenced when the call fails, so each failing case must set it, if only to the default
    // FailureKind{} that the system's error carries. Cases that succeed leave it empty.
    std::optional<FailureKind> kind;  // of a failure
    std::string text;                 // of a failure
    // Left empty, it means that a real folder, not a link, must still stand at "acp-sessions"
    // after the call.
    std::optional<fs::path> target;   // the link afterwards, when one is expected
  };
  const std::vector<Case> cases = {
      {"nothing there: made", [](const fs::path&) {}, true, {}, "", sessions},
      {"already ours: kept",
       [&](const fs::path& c) { fs::create_symlink(sessions, c / "acp-sessions"); },
       true,
       {},
       "",
       sessions},
      {"ours spelt with doubled slashes: kept",
       [&](const fs::path& c) {
         // The system treats repeated slashes as one, so this text names the same folder as
         // `sessions` although the two strings differ. A plain comparison of the strings would
         // take it for someone else's link.
         fs::create_symlink(root.string() + "//data/cursor//acp-sessions", c / "acp-sessions");
       },
       true,
       {},
       "",
       root.string() + "//data/cursor//acp-sessions"},
      {"a link elsewhere: refused, kept",
       [&](const fs::path& c) { fs::create_symlink(root / "other", c / "acp-sessions"); }, false,
       kinds::kSessionsLinkTaken, std::string(errors::kSessionsLinkTaken), root / "other"},
      {"a real folder: the system's error, kept", [](const fs::path& c) { fs::create_directory(c / "acp-sessions"); },
       false, FailureKind{}, os_error_text(EINVAL), std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case works in a new folder ("config-0", "config-1" and so on), so a link left by one
    // case is not found by the next.
    fs::path config = root / ("config-" + std::to_string(n++));
    fs::create_directory(config);
    c.plant(config);
    Status status = cursor_sessions_link(config, sessions);
    EXPECT_EQ(status.ok(), c.ok);
    if (!status.ok()) {
      EXPECT_EQ(status.failure().kind, *c.kind);
      EXPECT_EQ(status.failure().text, c.text);
    }
    if (c.target) {
      ASSERT_TRUE(fs::is_symlink(config / "acp-sessions"));
      EXPECT_EQ(fs::read_symlink(config / "acp-sessions"), *c.target);
    } else {
      // symlink_status does not follow links; with plain status, a link to a folder would pass for
      // a real folder.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(config / "acp-sessions")));
    }
  }
  // A second call over a made link changes nothing.
  fs::path config = root / "config-again";
  fs::create_directory(config);
  ASSERT_TRUE(cursor_sessions_link(config, sessions).ok());
  // symlink() itself fails with EEXIST where a link already stands, so this call succeeds only if
  // the existing link is recognised as the wanted one.
  ASSERT_TRUE(cursor_sessions_link(config, sessions).ok());
  EXPECT_EQ(fs::read_symlink(config / "acp-sessions"), sessions);
}

TEST_F(PrivateFiles, CopyIsPrivateFromTheStart) {
  plant(root / "statsig-cache.json", "{\"a\":1}", 0644);
  // The source is open to others at 0644 while the copy must be 0600, so the mode is not taken
  // over from the source.
  ASSERT_TRUE(private_copy(root, "statsig-cache.json", root / "copy.json").ok());
  EXPECT_EQ(contents(root / "copy.json"), "{\"a\":1}");
  EXPECT_EQ(mode_of(root / "copy.json"), 0600);
  // This source was not planted. The failed copy must not leave an empty target behind either.
  EXPECT_FALSE(private_copy(root, "agent-cli-state.json", root / "copy2.json").ok());
  EXPECT_FALSE(fs::exists(root / "copy2.json"));
}

// What an agent may plant in its home folder in place of a file the start
// copies out: a link into the program's data, a link on the way, a FIFO, a
// device, a folder, a huge file. None is copied, none holds the copy up.
TEST_F(PrivateFiles, CopyRefusesWhatAnAgentPlants) {
  fs::create_directories(root / "data");
  fs::create_directories(root / "home" / ".cursor");
  fs::create_directories(root / "home" / "elsewhere");
  plant(root / "data" / "device.key", "app-secret", 0600);
  // An ordinary, readable file: reached directly it has nothing to refuse, which matters for the
  // swapped folder at the end of this test.
  plant(root / "home" / "elsewhere" / "state.json", "app-secret", 0600);
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> plant;
  };
  // The relative link is resolved from "home/.cursor", where "../../data/device.key" leads to the
  // same key file as the absolute link. Opening a FIFO for reading normally waits for a writer,
  // and /dev/zero never ends, so a plain open-and-read copy would hang on either.
  const std::vector<Case> cases = {
      {"a link into the data folder", [&](const fs::path& f) { fs::create_symlink(root / "data" / "device.key", f); }},
      {"a relative link out", [&](const fs::path& f) { fs::create_symlink("../../data/device.key", f); }},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
      {"a file past the limit",
       [](const fs::path& f) {
         std::ofstream(f).close();
         // Sets the length to 17 MiB (17825792 bytes) without writing that much data, which keeps
         // the case quick.
         fs::resize_file(f, 17 * 1024 * 1024);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "state-" + std::to_string(n++) + ".json";
    c.plant(root / "home" / ".cursor" / name);
    EXPECT_FALSE(private_copy(root / "home", fs::path(".cursor") / name, root / "copy.json").ok());
    // All cases share one target, so a partial copy left by a refused source is noticed in the
    // case that caused it.
    EXPECT_FALSE(fs::exists(root / "copy.json"));
  }
  // The folder on the way swapped for a link: refused as well.
  fs::rename(root / "home" / ".cursor", root / "home" / "cursor-moved");
  // The last part of the path, "state.json", is now a regular file with nothing odd about it. The
  // refusal can come only from the link in the middle, so checking just the final name would not
  // be enough.
  fs::create_symlink(root / "home" / "elsewhere", root / "home" / ".cursor");
  EXPECT_FALSE(private_copy(root / "home", ".cursor/state.json", root / "copy.json").ok());
  EXPECT_FALSE(fs::exists(root / "copy.json"));
}

// The shared Cursor folder is written by agents: a link planted as
// "acp-sessions" (or as "cursor") is refused, and the folder it points to
// keeps its mode.
TEST_F(PrivateFiles, SessionsFolderRefusesAPlantedLink) {
  fs::path data = root / "data";
  fs::path other = root / "other";
  fs::create_directories(data / "cursor");
  fs::create_directories(other);
  // 0755 differs from the 0700 that the sessions folder is given, so a chmod that went through the
  // link would show.
  ASSERT_EQ(::chmod(other.c_str(), 0755), 0);
  fs::create_symlink(other, data / "cursor" / "acp-sessions");
  EXPECT_FALSE(cursor_sessions_dir([&]() -> Result<fs::path> { return data; }));
  EXPECT_EQ(mode_of(other), 0755);

  fs::path data2 = root / "data2";
  fs::create_directories(data2);
  // Here the link stands one level higher. Besides the mode, a followed link would show as a new
  // "acp-sessions" folder inside `other`.
  fs::create_symlink(other, data2 / "cursor");
  EXPECT_FALSE(cursor_sessions_dir([&]() -> Result<fs::path> { return data2; }));
  EXPECT_EQ(mode_of(other), 0755);
  EXPECT_FALSE(fs::exists(other / "acp-sessions"));
}

}  // namespace
}  // namespace zarp::agent::folders
