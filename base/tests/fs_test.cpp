#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace stdfs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "zarp-base-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    stdfs::permissions(root_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(root_, ec);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(root_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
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
  ASSERT_TRUE(write_file_atomic(target, std::string("second\0bytes", 12)).ok());
  EXPECT_EQ(slurp(target), std::string("second\0bytes", 12));
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(AtomicWrite, ModeIsExactDespiteUmask) {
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
  for (const char* name : {".calrelay.tmp-0123456789abcdef", ".calrelay.tmp-x", ".other.tmp-0123", "calrelay"}) {
    std::ofstream(root_ / name) << "partial";
  }
  ASSERT_TRUE(remove_interrupted_writes(target).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{".other.tmp-0123", "calrelay"}));
  EXPECT_TRUE(remove_interrupted_writes(root_ / "missing-folder" / "calrelay").ok());
}

using PrivateDir = TempDir;

TEST_F(PrivateDir, CreatesWith0700AndAcceptsItAgain) {
  stdfs::path dir = root_ / "run";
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
  ASSERT_EQ(::chmod(open_dir.c_str(), 0755), 0);
  EXPECT_EQ(create_private_dir(open_dir).error(), open_dir.string() + " is accessible to other users (mode 0755)");

  stdfs::path real = root_ / "real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  stdfs::path link = root_ / "link";
  stdfs::create_directory_symlink(real, link);
  EXPECT_EQ(create_private_dir(link).error(), link.string() + " is a symbolic link");

  stdfs::path file = root_ / "file";
  std::ofstream(file) << "x";
  EXPECT_EQ(create_private_dir(file).error(), file.string() + " is not a directory");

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
  std::string id = "zarp-base-test-" + root_.filename().string();
  Result<stdfs::path> dir = private_runtime_dir(id);
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, stdfs::path("/tmp") / (id + "-" + std::to_string(::geteuid())));
  EXPECT_EQ(mode_of(*dir), 0700u);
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
  EXPECT_EQ(*read_file(path, 10), "0123456789");
  EXPECT_EQ(read_file(path, 9).error(), path.string() + " is larger than 9 bytes");
  EXPECT_EQ(**read_file_if_exists(path, 100), "0123456789");
  EXPECT_EQ(*read_file_if_exists(root_ / "none", 100), std::nullopt);
  EXPECT_EQ(read_file(root_ / "none", 100).error(),
            "failed to read " + (root_ / "none").string() + ": No such file or directory (os error 2)");
}

TEST_F(ReadFile, EndlessFilesStopAtTheLimit) {
  EXPECT_EQ(read_file("/dev/zero", 1000).error(), "/dev/zero is larger than 1000 bytes");
}

}  // namespace
}  // namespace zarp
