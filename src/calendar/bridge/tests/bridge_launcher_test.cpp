/*
 * Tests the bridge launcher against real child processes, with small shell scripts in place of the
 * helper program. Each test gets its own temporary folder holding a program folder and a data
 * folder, writes a script with write_bridge and calls run or failure. The tests cover passing
 * requests and answers, when the copy is renewed, the modes of files and folders, leftovers of
 * broken installations, error messages and concurrent requests. Inode numbers and modification
 * times show whether a copy was replaced.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "zarp/calendar/bridge/bridge_launcher.h"

namespace zarp::calendar::bridge {
namespace {

namespace stdfs = std::filesystem;

// A program folder with a stand-in calrelay (a shell script) and a data
// folder to install it into.
class BridgeLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "zarp-bridge-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer,
    // and pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    stdfs::create_directories(root_ / "bin");
    // This file is never created; the launcher uses only its parent folder.
    setup_.executable = root_ / "bin" / "zarp-calendar";
    setup_.data_base = root_ / "data";
    setup_.app_identifier = "app.zarp.test";
    installed_ = installed_bridge_path(root_ / "data", "app.zarp.test");
  }
  void TearDown() override { stdfs::remove_all(root_); }

  // Writes the stand-in, as a build would: with a modification time newer
  // than any copy installed before.
  void write_bridge(const std::string& body) {
    stdfs::path source = root_ / "bin" / "calrelay";
    stdfs::remove(source);
    std::ofstream(source) << "#!/bin/sh\n" << body << "\n";
    stdfs::permissions(source, stdfs::perms::owner_all);
  }
  static void set_mtime(const stdfs::path& path, long offset_seconds) {
    // Leaves the access time alone and sets a whole second in the past, so files written during
    // the test are newer than any file set here with a small offset.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + offset_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // An installation renames a new file into place, so a changed inode number means that the copy
  // was replaced. A missing file gives 0.
  static ino_t inode(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  Result<Json> run(std::string_view operation = "status", const Json& payload = Json::object()) {
    return run_reminders_bridge(setup_, operation, payload);
  }
  // Each call runs the bridge once. An unexpected success comes back as text with a prefix, so the
  // comparison fails and shows the answer.
  std::string failure(std::string_view operation = "status") {
    Result<Json> result = run(operation);
    return result.ok() ? "succeeded: " + dump_json(*result) : result.error();
  }

  stdfs::path root_;
  stdfs::path installed_;
  BridgeSetup setup_;
};

// Answers its command and the request it read, as JSON.
constexpr const char* kEcho = R"sh(printf '{"command":"%s","request":%s}\n' "$1" "$(cat)")sh";

TEST_F(BridgeLauncher, InstallsTheBridgeAndPassesTheRequestThrough) {
  write_bridge(kEcho);
  Result<Json> answer = run("save", *parse_json(R"({"title":"Pay rent","listIds":["a"]})"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Compares the text, so the order of members counts as well: title stays before listIds.
  EXPECT_EQ(dump_json(*answer), R"({"command":"reminders-save","request":{"title":"Pay rent","listIds":["a"]}})");
  EXPECT_TRUE(stdfs::exists(installed_));
  EXPECT_EQ(stdfs::status(installed_).permissions() & stdfs::perms::owner_exec, stdfs::perms::owner_exec);
}

// The installed copy runs for its user alone, and its folders are private:
// made so by the installation, not by the process's umask (the program's is
// 077, a caller's may be 022).
TEST_F(BridgeLauncher, TheCopyAndItsFoldersArePrivateWhateverTheUmask) {
  auto mode_of = [](const stdfs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  write_bridge(kEcho);
  // The umask belongs to the whole process. It is put back before the assertions, since a failing
  // ASSERT leaves the test at once.
  const mode_t old_umask = ::umask(022);
  Result<Json> answer = run();
  ::umask(old_umask);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(mode_of(installed_), 0700u);
  // Walks up from Gatewell over app.zarp.test to data, the three folders the installation has to
  // create, and stops at the test's own root.
  for (stdfs::path folder = installed_.parent_path(); folder != root_; folder = folder.parent_path())
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
}

TEST_F(BridgeLauncher, ReinstallsOnlyWhenTheBuiltBridgeIsNewerOrTheCopyIsGone) {
  write_bridge(kEcho);
  ASSERT_TRUE(run().ok());
  ino_t first = inode(installed_);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(inode(installed_), first) << "an up-to-date copy is started as it is";

  // The script reads its input to the end before answering, so the launcher can finish writing the
  // request.
  write_bridge(R"(cat >/dev/null; echo '"second"')");
  Result<Json> answer = run();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "second");
  // The old copy still exists while the new one is written, so the two cannot share an inode
  // number.
  EXPECT_NE(inode(installed_), first);

  // After a removal the file system may reuse the number, so only the copy's existence is checked.
  stdfs::remove(installed_);
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(stdfs::exists(installed_));
}

TEST_F(BridgeLauncher, AFailedInstallationKeepsTheOldCopyAndIsRetriedNextTime) {
  write_bridge(R"(cat >/dev/null; echo '"old"')");
  ASSERT_TRUE(run().ok());
  // Puts the copy 50 seconds before the folder made below, so the launcher sees a newer source and
  // tries to install it.
  set_mtime(installed_, 0);
  // The built bridge cannot be read (here: it is a folder): nothing half
  // copied is left, and the old copy is still there.
  stdfs::path source = root_ / "bin" / "calrelay";
  stdfs::remove(source);
  stdfs::create_directory(source);
  set_mtime(source, 50);
  EXPECT_TRUE(failure().starts_with(errors::kCopyFailed)) << failure();
  EXPECT_EQ(stdfs::directory_iterator(installed_.parent_path())->path(), installed_);
  // Exactly one entry shows that the failed attempt left no temporary file beside the old copy.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(installed_.parent_path()), stdfs::directory_iterator{}), 1);

  stdfs::remove(source);
  // The new script has the present time, far later than the copy's, so the next run installs it
  // without any other help.
  write_bridge(R"(cat >/dev/null; echo '"new"')");
  Result<Json> answer = run();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "new");
}

TEST_F(BridgeLauncher, ACopyLeftByAnInterruptedInstallationIsRemoved) {
  write_bridge(kEcho);
  stdfs::create_directories(installed_.parent_path());
  // Has the form of the temporary names that the launcher cleans up: a dot, the program's name and
  // a .tmp- ending.
  stdfs::path partial = installed_.parent_path() / ".calrelay.tmp-00112233445566ff";
  std::ofstream(partial) << "#!/bin/sh\nhalf";
  ASSERT_TRUE(run().ok());
  EXPECT_FALSE(stdfs::exists(partial));
  // Also when the installed copy is up to date and nothing is installed.
  std::ofstream(partial) << "#!/bin/sh\nhalf";
  ASSERT_TRUE(run().ok());
  EXPECT_FALSE(stdfs::exists(partial));
}

TEST_F(BridgeLauncher, TheBridgesAnswerOrFailure) {
  struct Case {
    const char* script;
    std::string expected;
  };
  // A killed script fails although its output was valid JSON, and its error text is used. The byte
  // \377 is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. In "not json" the n could
  // begin null, so the parser stops at the o in column 2.
  const Case cases[] = {
      {R"(cat >/dev/null; printf '{}\n')", "{}"},
      {R"(cat >/dev/null; printf '  [1, 2]  ')", "[1,2]"},
      {R"(cat >/dev/null; exit 1)", std::string(errors::kBridgeFailed)},
      {R"(cat >/dev/null; printf '  没有权限 \n' >&2; exit 1)", "没有权限"},
      {R"(cat >/dev/null; printf 'bad \377 byte' >&2; exit 3)", "bad \xEF\xBF\xBD byte"},
      {R"(cat >/dev/null; echo '{}'; echo 'partial' >&2; kill -KILL $$)", "partial"},
      {R"(cat >/dev/null; echo 'not json')",
       std::string(errors::kUnreadableAnswer) + "expected ident at line 1 column 2"},
  };
  for (const Case& c : cases) {
    // Each script is newer than the copy of the one before, so every case installs its own.
    write_bridge(c.script);
    Result<Json> result = run();
    EXPECT_EQ(result.ok() ? dump_json(*result) : result.error(), c.expected) << c.script;
  }
}

TEST_F(BridgeLauncher, ABridgeThatIsMissingOrCannotStart) {
  // No script has been written yet. The steps that follow remove one precondition at a time, in an
  // order that lets each error show before later checks are reached.
  EXPECT_EQ(failure(), errors::kBridgeNotBuilt);
  write_bridge("exit 0");
  setup_.data_base.reset();
  EXPECT_EQ(failure(), errors::kNoHome);
  setup_.data_base = root_ / "data";
  // The error stored in the setup has to come back word for word, without a prefix.
  setup_.executable = fail("No such file or directory (os error 2)");
  EXPECT_EQ(failure(), "No such file or directory (os error 2)");
  setup_.executable = stdfs::path("zarp-calendar");
  EXPECT_EQ(failure(), errors::kNoProgramFolder);

  setup_.executable = root_ / "bin" / "zarp-calendar";
  write_bridge("exit 0");
  // A file the system cannot run.
  stdfs::path source = root_ / "bin" / "calrelay";
  // Truncating keeps the file's execute permission, so the content is what stops it from starting.
  // The literal is split because E would otherwise be read as another hex digit of \x7f.
  std::ofstream(source, std::ios::trunc) << "\x7f"
                                            "ELF broken";
  EXPECT_TRUE(failure().starts_with(errors::kStartFailed)) << failure();
}

TEST_F(BridgeLauncher, ConcurrentRequestsShareOneInstallation) {
  write_bridge(kEcho);
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> answers(8);
  for (size_t i = 0; i < answers.size(); ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      Result<Json> answer = run("read", Json{{"n", i}});
      answers[i] = answer.ok() ? dump_json(*answer) : answer.error();
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], R"({"command":"reminders-read","request":{"n":)" + std::to_string(i) + "}}");
  }
  // Only the program itself remains; no thread left a temporary file behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(installed_.parent_path()), stdfs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace zarp::calendar::bridge
