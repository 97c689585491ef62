/*
 * Runs the file helpers against real files in a fresh temporary folder per test and checks
 * content, exact permission bits, error texts and leftover entries. TempDir makes and removes that
 * folder; the fixtures derived from it also set and put back process-wide state, namely the umask,
 * an environment variable or the rename switch. Since that state belongs to the whole process,
 * each change has to be undone before the next test starts. The umask test that cannot undo its
 * change works in a forked child instead.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace stdfs = std::filesystem;

// Gives each test an empty folder of its own in root_. Several suites are plain aliases of this
// class, so a change here reaches all of them.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "zarp-base-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds the
    // real name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have taken the owner's access to the folder away, which would stop the removal.
    // The error code keeps both calls from throwing during clean-up.
    stdfs::permissions(root_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(root_, ec);
  }
  // Sorted, because a directory is listed in no particular order and the tests compare whole
  // lists.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(root_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // lstat looks at a link itself, not its target. The mask 07777 keeps the set-id and sticky bits
  // too, so an unexpected one shows up in a comparison.
  static unsigned mode_of(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  static std::string slurp(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  stdfs::path root_;
};

using AtomicWrite = TempDir;

TEST_F(AtomicWrite, ReplacesTargetAndLeavesNoTemporaryFile) {
  stdfs::path target = root_ / "settings.json";
  ASSERT_TRUE(write_file_atomic(target, "first").ok());
  // 6 + 1 + 5 = 12 bytes: the given length carries the text past its NUL, which shows that content
  // is not cut there.
  ASSERT_TRUE(write_file_atomic(target, std::string("second\0bytes", 12)).ok());
  EXPECT_EQ(slurp(target), std::string("second\0bytes", 12));
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(AtomicWrite, ModeIsExactDespiteUmask) {
  // Under umask 077 a file merely created with 0644 would end up 0600. The old umask is put back
  // before the assertion, since a failing ASSERT leaves the test at once.
  mode_t old = ::umask(077);
  Status s = write_file_atomic(root_ / "shared.txt", "x", 0644);
  ::umask(old);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(mode_of(root_ / "shared.txt"), 0644u);
}

TEST_F(AtomicWrite, FailedRenameLeavesTargetAndNoTemporaryFile) {
  // A non-empty directory cannot be replaced by a file.
  stdfs::path target = root_ / "busy";
  stdfs::create_directory(target);
  // The stream is a temporary, so it is closed and its text written out by the end of this
  // statement.
  std::ofstream(target / "inside") << "keep";
  Status s = write_file_atomic(target, "new");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), format_text(fs_errors::kWriteFailed, {target.string(), "Is a directory (os error 21)"}));
  EXPECT_EQ(entries(), std::vector<std::string>{"busy"});
  EXPECT_EQ(slurp(target / "inside"), "keep");
}

TEST_F(AtomicWrite, MissingFolderFailsWithOsError) {
  stdfs::path target = root_ / "nowhere" / "f";
  Status s = write_file_atomic(target, "x");
  EXPECT_EQ(s.error(), "failed to write " + target.string() + ": No such file or directory (os error 2)");
}

TEST_F(AtomicWrite, InterruptedWritesOfOnePathAreRemovedAndNothingElse) {
  stdfs::path target = root_ / "calrelay";
  // The first two names start with ".calrelay.tmp-" and must go, whatever follows the dash. The
  // third belongs to another target and the last is the finished file, so both stay.
  for (const char* name : {".calrelay.tmp-0123456789abcdef", ".calrelay.tmp-x", ".other.tmp-0123", "calrelay"}) {
    std::ofstream(root_ / name) << "partial";
  }
  ASSERT_TRUE(remove_interrupted_writes(target).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{".other.tmp-0123", "calrelay"}));
  // A missing folder holds nothing to remove and counts as success.
  EXPECT_TRUE(remove_interrupted_writes(root_ / "missing-folder" / "calrelay").ok());
}

// Each case runs with the kernel's RENAME_NOREPLACE and with the fall-back a file system without it gets.
class WriteOnce : public TempDir, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter true makes the helpers act as if the kernel lacked RENAME_NOREPLACE. It is set
  // after the base set-up, so the folder exists by then.
  void SetUp() override {
    TempDir::SetUp();
    fs_testing::pretend_no_rename_noreplace(GetParam());
  }
  void TearDown() override {
    // The switch outlives the test object, so it is turned off here or later tests would run with
    // the fall-back as well.
    fs_testing::pretend_no_rename_noreplace(false);
    TempDir::TearDown();
  }
};

TEST_P(WriteOnce, WritesANewNameAndNeverReplacesAnyEntry) {
  stdfs::path image = root_ / "a.png";
  ASSERT_TRUE(write_file_once(image, "first", 0644).ok());
  EXPECT_EQ(slurp(image), "first");
  EXPECT_EQ(mode_of(image), 0644u);

  stdfs::create_directory(root_ / "folder");
  // A link to nothing still takes the name. A check that follows links would find it free, and a
  // write through it would create "nowhere", which is ruled out below.
  stdfs::create_symlink(root_ / "nowhere", root_ / "dangling");
  for (const char* name : {"a.png", "folder", "dangling"}) {
    Status again = write_file_once(root_ / name, "second");
    ASSERT_FALSE(again.ok()) << name;
    EXPECT_TRUE(again.is(fs_errors::kAlreadyExistsKind)) << name;
    EXPECT_EQ(again.error(), (root_ / name).string() + " already exists");
  }
  EXPECT_EQ(slurp(image), "first");
  EXPECT_FALSE(stdfs::exists(root_ / "nowhere"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.png", "dangling", "folder"}));
}

TEST_P(WriteOnce, OfEightWritersOfOneNameOneWinsWithItsBytesWhole) {
  stdfs::path target = root_ / "same.jpg";
  std::vector<std::string> inputs;
  // Each writer has 1 MiB of a single letter, so a file mixed from two writers would equal none of
  // the inputs.
  for (char c = 'a'; c < 'a' + 8; ++c) inputs.push_back(std::string(1 << 20, c));
  std::vector<Status> results(8, ok());
  std::vector<std::thread> writers;
  // Every thread writes only its own slot of `results`, and the slots are read after all joins, so
  // no lock is needed. `i` is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < 8; ++i) writers.emplace_back([&, i] { results[i] = write_file_once(target, inputs[i]); });
  for (auto& t : writers) t.join();
  size_t winners = 0;
  std::string won;
  for (size_t i = 0; i < 8; ++i) {
    if (results[i].ok()) {
      ++winners;
      won = inputs[i];
    } else {
      EXPECT_TRUE(results[i].is(fs_errors::kAlreadyExistsKind)) << results[i].error();
    }
  }
  EXPECT_EQ(winners, 1u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 1 MiB each.
  EXPECT_TRUE(slurp(target) == won);
  EXPECT_EQ(entries(), std::vector<std::string>{"same.jpg"});
}

TEST_P(WriteOnce, RenamesFoldersWithoutReplacing) {
  stdfs::create_directory(root_ / "from");
  stdfs::create_directory(root_ / "taken");
  // "taken" is empty, and a plain rename would replace an empty folder without complaint; the
  // refusal therefore comes from the no-replace rule.
  Status refused = rename_no_replace(AT_FDCWD, (root_ / "from").string(), AT_FDCWD, (root_ / "taken").string());
  EXPECT_TRUE(refused.is(fs_errors::kAlreadyExistsKind));
  ASSERT_TRUE(rename_no_replace(AT_FDCWD, (root_ / "from").string(), AT_FDCWD, (root_ / "to").string()).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{"taken", "to"}));
  int err = 0;
  // The optional last argument receives the bare errno, for callers that need the number and not
  // the text.
  Status missing = rename_no_replace(AT_FDCWD, (root_ / "gone").string(), AT_FDCWD, (root_ / "x").string(), &err);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(err, ENOENT);
}

// Names the two runs, so that a failure tells which path broke: false is the kernel's own flag,
// true the fall-back.
INSTANTIATE_TEST_SUITE_P(Kernel, WriteOnce, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FallBack" : "RenameNoReplace"; });

using PrivateDir = TempDir;

TEST_F(PrivateDir, CreatesWith0700AndAcceptsItAgain) {
  stdfs::path dir = root_ / "run";
  // With umask 0 nothing is masked away, so the 0700 below must come from the function itself.
  mode_t old = ::umask(0);
  Status s = create_private_dir(dir);
  ::umask(old);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_TRUE(create_private_dir(dir).ok());
}

TEST_F(PrivateDir, RefusesWhatItCannotTrust) {
  stdfs::path open_dir = root_ / "open";
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0700), 0);
  // mkdir's mode passes through the umask, chmod's does not, so this gives exactly 0755 under any
  // umask.
  ASSERT_EQ(::chmod(open_dir.c_str(), 0755), 0);
  EXPECT_EQ(create_private_dir(open_dir).error(), open_dir.string() + " is accessible to other users (mode 0755)");

  stdfs::path real = root_ / "real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  // The target is a private folder that would be accepted by its own name, so only the link can
  // cause the refusal.
  stdfs::path link = root_ / "link";
  stdfs::create_directory_symlink(real, link);
  EXPECT_EQ(create_private_dir(link).error(), link.string() + " is a symbolic link");

  stdfs::path file = root_ / "file";
  std::ofstream(file) << "x";
  EXPECT_EQ(create_private_dir(file).error(), file.string() + " is not a directory");

  // The missing parent is not created here, unlike with ensure_private_dir, which makes the
  // ancestors too.
  stdfs::path orphan = root_ / "missing" / "child";
  EXPECT_EQ(create_private_dir(orphan).error(),
            "failed to create folder " + orphan.string() + ": No such file or directory (os error 2)");
}

TEST_F(PrivateDir, RefusesAFolderOwnedBySomeoneElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  stdfs::path dir = root_ / "theirs";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_EQ(create_private_dir(dir).error(), dir.string() + " is owned by another user");
}

// What the application keeps for itself: made private whatever the umask,
// and an earlier version's open folder is closed.
class ApplicationFolder : public TempDir {
 protected:
  // A umask of 022 leaves group and others their read access, so a folder or file comes out
  // private only if the code under test makes it so.
  void SetUp() override {
    TempDir::SetUp();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    TempDir::TearDown();
  }
  mode_t old_umask_ = 0;
};

TEST_F(ApplicationFolder, CreatesTheFolderAndMissingAncestorsPrivateAndLeavesExistingAncestors) {
  // mkdtemp makes the folder 0700; widening it first lets the last mode check show that an
  // ancestor which already existed is not narrowed.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  stdfs::path dir = root_ / "share" / "app.id";
  Result<PrivateDirState> made = ensure_private_dir(dir);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made->created);
  EXPECT_EQ(made->narrowed_from, std::nullopt);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(root_ / "share"), 0700u);
  EXPECT_EQ(mode_of(root_), 0755u);

  Result<PrivateDirState> again = ensure_private_dir(dir);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->narrowed_from, std::nullopt);
}

TEST_F(ApplicationFolder, SetsAnExistingFolderTo0700AndSaysWhatItWas) {
  // `narrowed_from` is the old mode when the folder had to be changed, and empty when it was 0700
  // already. So 0711 reports 0711, although it only lets others pass through.
  struct Case {
    mode_t before;
    std::optional<mode_t> narrowed_from;
  } cases[] = {{0755, 0755}, {0750, 0750}, {0777, 0777}, {0711, 0711}, {0700, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(octal_mode(c.before));
    stdfs::path dir = root_ / ("d" + octal_mode(c.before));
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.before), 0);
    std::ofstream(dir / "kept") << "data";
    Result<PrivateDirState> state = ensure_private_dir(dir);
    ASSERT_TRUE(state.ok()) << state.error();
    EXPECT_FALSE(state->created);
    EXPECT_EQ(state->narrowed_from, c.narrowed_from);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(slurp(dir / "kept"), "data");
  }
}

TEST_F(ApplicationFolder, FollowsALinkTheUserMadeButRefusesWhatIsNotTheirFolder) {
  stdfs::path elsewhere = root_ / "elsewhere";
  // Umask 022 takes nothing from 0755 (0755 & ~022 = 0755), so no chmod is needed.
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  stdfs::create_directory_symlink(elsewhere, root_ / "moved");
  Result<PrivateDirState> moved = ensure_private_dir(root_ / "moved");
  ASSERT_TRUE(moved.ok()) << moved.error();
  // The reported mode and the change are those of the folder behind the link. create_private_dir,
  // by contrast, refuses a link outright.
  EXPECT_EQ(moved->narrowed_from, 0755u);
  EXPECT_EQ(mode_of(elsewhere), 0700u);

  stdfs::path file = root_ / "file";
  std::ofstream(file) << "x";
  EXPECT_EQ(ensure_private_dir(file).error(), file.string() + " is not a directory");
  stdfs::path below_file = file / "child";
  EXPECT_EQ(ensure_private_dir(below_file).error(),
            "failed to create folder " + below_file.string() + ": Not a directory (os error 20)");

  // This ends the test early for ordinary users, so checks that do not need root belong above it.
  if (::geteuid() != 0) return;  // only root can hand a folder to another user
  stdfs::path theirs = root_ / "theirs";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(ensure_private_dir(theirs).error(), theirs.string() + " is owned by another user");
  // A refused folder must keep its mode, even when the caller is root and could change it.
  EXPECT_EQ(mode_of(theirs), 0755u);
}

TEST_F(ApplicationFolder, NarrowTreeTakesGroupAndOtherAccessAwayBelowTheFolder) {
  stdfs::path top = root_ / "data";
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((top / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((top / "sub" / "deeper").c_str(), 0750), 0);
  // New files get 0666 & ~022 = 0644 here, so each one not changed by chmod below has access to
  // lose.
  std::ofstream(top / "zarp-calendar.db") << "rows";
  std::ofstream(top / "sub" / "deeper" / "note.md") << "note";
  std::ofstream(top / "already-private") << "p";
  ASSERT_EQ(::chmod((top / "already-private").c_str(), 0600), 0);
  std::ofstream(top / "tool") << "#!/bin/sh\n";
  ASSERT_EQ(::chmod((top / "tool").c_str(), 0755), 0);
  // A link to something outside is not followed.
  stdfs::path outside = root_ / "outside.txt";
  std::ofstream(outside) << "theirs";
  ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
  stdfs::create_symlink(outside, top / "link");

  Result<size_t> changed = narrow_tree(top);
  ASSERT_TRUE(changed.ok()) << changed.error();
  // The count covers entries that changed: neither the file already at 0600 nor the link is in it.
  EXPECT_EQ(*changed, 5u);  // sub, deeper, the database, the note, the tool
  EXPECT_EQ(mode_of(top), 0755u) << "the folder itself is ensure_private_dir's";
  EXPECT_EQ(mode_of(top / "sub"), 0700u);
  EXPECT_EQ(mode_of(top / "sub" / "deeper"), 0700u);
  EXPECT_EQ(mode_of(top / "zarp-calendar.db"), 0600u);
  EXPECT_EQ(mode_of(top / "sub" / "deeper" / "note.md"), 0600u);
  EXPECT_EQ(mode_of(top / "tool"), 0700u) << "owner bits stay";
  EXPECT_EQ(mode_of(outside), 0644u);
  EXPECT_EQ(slurp(top / "sub" / "deeper" / "note.md"), "note");
  // A second run finds nothing left to change, so repeating it is harmless.
  EXPECT_EQ(*narrow_tree(top), 0u);
}

TEST_F(ApplicationFolder, PrivateFilesAreMadeWith0600AndOldOnesLoseOtherAccess) {
  stdfs::path fresh = root_ / "fresh.db";
  ASSERT_TRUE(create_private_file(fresh).ok());
  EXPECT_EQ(mode_of(fresh), 0600u);

  stdfs::path old = root_ / "old.db";
  std::ofstream(old) << "rows";
  ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
  // An existing file is narrowed on opening and not truncated, as its content shows below. The
  // descriptor belongs to the caller, who has to close it.
  Result<int> fd = open_private_file(old, O_RDWR);
  ASSERT_TRUE(fd.ok()) << fd.error();
  ::close(*fd);
  EXPECT_EQ(mode_of(old), 0600u);
  EXPECT_EQ(slurp(old), "rows");

  // The file exists by now, so O_EXCL has to make the open fail instead of reusing it.
  Result<int> exclusive = open_private_file(old, O_WRONLY | O_EXCL);
  EXPECT_EQ(exclusive.error(), "failed to write " + old.string() + ": File exists (os error 17)");

  // The link leads to a file that is already private, so the error is about the link itself: it is
  // not followed.
  stdfs::create_symlink(old, root_ / "link.db");
  EXPECT_EQ(create_private_file(root_ / "link.db").error(),
            "failed to write " + (root_ / "link.db").string() + ": Too many levels of symbolic links (os error 40)");
}

// In a child process, which has the umask to itself.
TEST(ProcessUmask, PrivateByDefaultAndTheUsersUmaskForChildren) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // A failed expectation in the child would not reach the parent's test run, so each check sets a
  // bit of the exit code: 6, for example, means that the second and third failed. The child leaves
  // by _exit, without running the clean-up inherited from the parent.
  if (pid == 0) {
    ::umask(022);
    restore_user_umask();  // nothing to restore yet
    // umask can only be read by setting it: the call returns the previous value, so passing 022
    // again reads it without a change.
    int code = ::umask(022) == 022 ? 0 : 1;
    make_new_files_private();
    if (::umask(077) != 077) code |= 2;
    make_new_files_private();  // a second call keeps the user's umask
    restore_user_umask();
    // 022 must come back although make_new_files_private ran twice. Had the second call saved the
    // value it found, this would be 077.
    if (::umask(077) != 022) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit code means something only after a normal exit, so this has to be checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Saves XDG_RUNTIME_DIR around each test. `had_` tells an unset variable from an empty one, and
// the value is copied because setenv may invalidate the pointer that getenv gave.
class RuntimeDir : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (old) old_ = old;
  }
  void TearDown() override {
    if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    TempDir::TearDown();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(RuntimeDir, UsesXdgRuntimeDir) {
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  Result<stdfs::path> dir = private_runtime_dir("app.zarp.test");
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, root_ / "app.zarp.test");
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST_F(RuntimeDir, FallsBackToTmpNamedWithTheUserId) {
  ::unsetenv("XDG_RUNTIME_DIR");
  // The random part of the temporary folder's name goes into the identifier, so runs side by side
  // do not meet in /tmp.
  std::string id = "zarp-base-test-" + root_.filename().string();
  Result<stdfs::path> dir = private_runtime_dir(id);
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, stdfs::path("/tmp") / (id + "-" + std::to_string(::geteuid())));
  EXPECT_EQ(mode_of(*dir), 0700u);
  // This folder lies outside root_, so TearDown does not remove it. It must also be gone before
  // the next call, which is to create it afresh.
  stdfs::remove(*dir);

  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);  // ignored, as XDG says
  EXPECT_EQ(*private_runtime_dir(id), stdfs::path("/tmp") / (id + "-" + std::to_string(::geteuid())));
  stdfs::remove(*dir);
}

TEST_F(RuntimeDir, RefusesAnExistingFolderThatIsNotPrivateAndBadIdentifiers) {
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  ASSERT_EQ(::mkdir((root_ / "app").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((root_ / "app").c_str(), 0777), 0);
  EXPECT_FALSE(private_runtime_dir("app").ok());
  // As a path component, "" and "." would mean the runtime folder itself, ".." its parent, and
  // "a/b" a folder further down.
  for (std::string_view bad : {"", ".", "..", "a/b"}) {
    EXPECT_EQ(private_runtime_dir(bad).error(), format_text(fs_errors::kBadAppIdentifier, {bad}));
  }
}

using Socket = TempDir;

TEST_F(Socket, ProtectSetsOwnerOnlyModeAndRefusesLinks) {
  stdfs::path path = root_ / "s.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  // bind creates the socket file with 0777 less the umask; with umask 0 it starts fully open, so
  // the narrowing to 0600 is visible.
  mode_t old = ::umask(0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::umask(old);
  EXPECT_EQ(mode_of(path), 0777u);
  EXPECT_TRUE(protect_socket(path).ok());
  EXPECT_EQ(mode_of(path), 0600u);
  ::close(fd);

  stdfs::create_symlink(path, root_ / "link");
  EXPECT_EQ(protect_socket(root_ / "link").error(), (root_ / "link").string() + " is a symbolic link");
}

using ReadFile = TempDir;

TEST_F(ReadFile, ReadsUpToTheLimit) {
  stdfs::path path = root_ / "data";
  std::ofstream(path) << "0123456789";
  // The limit is inclusive: ten bytes pass a limit of 10 and fail one of 9, with an error instead
  // of a shortened text.
  EXPECT_EQ(*read_file(path, 10), "0123456789");
  EXPECT_EQ(read_file(path, 9).error(), path.string() + " is larger than 9 bytes");
  // The first star opens the Result, the second the optional inside it. A missing file is a
  // success with an empty optional here, but an error from read_file.
  EXPECT_EQ(**read_file_if_exists(path, 100), "0123456789");
  EXPECT_EQ(*read_file_if_exists(root_ / "none", 100), std::nullopt);
  EXPECT_EQ(read_file(root_ / "none", 100).error(),
            "failed to read " + (root_ / "none").string() + ": No such file or directory (os error 2)");
}

TEST_F(ReadFile, EndlessFilesStopAtTheLimit) {
  // The device reports a size of 0 and never ends, so the limit has to count the bytes read; a
  // check of the size beforehand would let it through.
  EXPECT_EQ(read_file("/dev/zero", 1000).error(), "/dev/zero is larger than 1000 bytes");
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

using SharedFolderRead = TempDir;

// A file of a folder an agent writes (~/.claude/settings.json): read when it
// is a small regular file; a link in place of the file or of its folder, a
// FIFO, a device and a file past the limit are refused at once.
TEST_F(SharedFolderRead, OnlyARegularFileOfItsOwnIsRead) {
  const stdfs::path home = root_ / "home";
  stdfs::create_directories(home / ".claude");
  stdfs::create_directories(root_ / "data");
  std::ofstream(root_ / "data" / "secret.json") << R"({"model":"app-secret"})";
  std::ofstream(home / ".claude" / "settings.json") << R"({"model":"opus"})";
  Result<std::string> plain = read_file_in_shared_folder(home / ".claude" / "settings.json", 1024);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, R"({"model":"opus"})");

  struct Case {
    const char* name;
    // Puts the obstacle at the given path. It returns void because ASSERT_EQ, used for the FIFO,
    // leaves its function by a bare return.
    std::function<void(const stdfs::path& file)> plant;
  };
  const std::vector<Case> cases = {
      {"a link to the data", [&](const stdfs::path& f) { stdfs::create_symlink(root_ / "data" / "secret.json", f); }},
      {"a FIFO", [](const stdfs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a device", [](const stdfs::path& f) { stdfs::create_symlink("/dev/zero", f); }},
      {"past the limit", [](const stdfs::path& f) { std::ofstream(f) << std::string(2048, 'x'); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh name for each case, so that no obstacle stands in the way of the next.
    const stdfs::path file = home / ".claude" / ("planted-" + std::to_string(n++) + ".json");
    c.plant(file);
    // Opening a FIFO for reading normally waits for a writer, and none exists here; a blocking
    // open would hang the test instead of failing it.
    EXPECT_FALSE(read_file_in_shared_folder(file, 1024).ok());
  }
  // The folder itself swapped for a link.
  stdfs::rename(home / ".claude", home / "claude-moved");
  // "data" holds a small regular secret.json, which would be readable by its own path. Only the
  // link in place of the folder can cause the refusal, and the error has to say so.
  stdfs::create_symlink(root_ / "data", home / ".claude");
  Result<std::string> through = read_file_in_shared_folder(home / ".claude" / "secret.json", 1024);
  ASSERT_FALSE(through.ok());
  EXPECT_NE(through.error().find("symbolic link"), std::string::npos) << through.error();
}

}  // namespace
}  // namespace zarp
