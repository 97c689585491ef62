// One owner per data folder: a second claim, from this or another process,
// finds it taken, or waits for it to be let go; a second start's request reaches the owner's listener and
// waits for its one-byte answer, and fails in words when none comes; an
// owner that ended leaves nothing that holds the folder.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "zarp/app/data_dir/folder_owner.h"
#include "zarp/base/errors.h"

namespace zarp::data_dir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FolderOwner : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    char pattern[] = "/tmp/zarp-owner-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder); }

  static void release(const FolderOwnership& owned) {
    ::close(owned.lock);
    ::close(owned.reopen_listener);
  }

  // Waits for one connection on the owner's listener and, when `answer`,
  // answers it as the shell does.
  static std::thread serve_once(int listener, bool answer) {
    return std::thread([listener, answer] {
      for (int i = 0; i < 500; ++i) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
          std::this_thread::sleep_for(10ms);
          continue;
        }
        if (answer) {
          EXPECT_EQ(::send(connection, "1", 1, MSG_NOSIGNAL), 1);
        }
        ::close(connection);
        return;
      }
      ADD_FAILURE() << "nobody asked";
    });
  }
};

TEST_F(FolderOwner, TheFirstClaimOwnsTheFolderAndAnyOtherFindsItTaken) {
  auto first = own_data_folder(folder);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->has_value());
  const FolderOwnership owned = **first;
  for (int fd : {owned.lock, owned.reopen_listener})
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "a started program would keep it";
  for (const char* name : {kOwnerLockFile, kReopenSocketFile}) {
    struct stat st {};
    ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }

  auto again = own_data_folder(folder);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->has_value()) << "a second claim in this process";

  // Another process: taken as well, and free once this owner is gone.
  const pid_t child = ::fork();
  if (child == 0) {
    auto theirs = own_data_folder(folder);
    ::_exit(theirs.ok() && !theirs->has_value() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another process took the folder";

  // A claim that may wait gets the folder once its owner lets go meanwhile.
  std::thread ending([owned] {
    std::this_thread::sleep_for(300ms);
    release(owned);
  });
  auto after = own_data_folder(folder, 10s);
  ending.join();
  ASSERT_TRUE(after.ok()) << after.error();
  ASSERT_TRUE(after->has_value()) << "the folder stays taken after its owner ended";
  release(**after);
}

TEST_F(FolderOwner, ASecondStartWaitsForTheOwnersAnswer) {
  auto owned = own_data_folder(folder);
  ASSERT_TRUE(owned.ok() && owned->has_value());
  const FolderOwnership owner = **owned;

  std::thread answering = serve_once(owner.reopen_listener, true);
  EXPECT_TRUE(ask_owner_to_reopen(folder, 10s).ok());
  answering.join();

  // An owner that closes without answering, and one that never reads.
  std::thread closing = serve_once(owner.reopen_listener, false);
  EXPECT_EQ(ask_owner_to_reopen(folder, 10s).error(),
            format_text(errors::kOwnerDidNotAnswer, {folder.string(), errors::kOwnerClosed}));
  closing.join();
  EXPECT_EQ(ask_owner_to_reopen(folder, 300ms).error(),
            format_text(errors::kOwnerDidNotAnswer, {folder.string(), errors::kOwnerTimedOut}));
  release(owner);

  // What an owner that ended left (its socket file) answers nothing, and the
  // next owner replaces it.
  EXPECT_TRUE(fs::exists(folder / kReopenSocketFile));
  EXPECT_FALSE(ask_owner_to_reopen(folder, 200ms).ok());
  auto next = own_data_folder(folder);
  ASSERT_TRUE(next.ok() && next->has_value());
  std::thread next_answering = serve_once((*next)->reopen_listener, true);
  EXPECT_TRUE(ask_owner_to_reopen(folder, 10s).ok());
  next_answering.join();
  release(**next);
}

// A data folder deeper than a socket address can name (108 bytes).
TEST_F(FolderOwner, AFolderTooDeepForASocketAddressWorksToo) {
  const fs::path deep = folder / std::string(60, 'a') / std::string(60, 'b');
  fs::create_directories(deep);
  ASSERT_GT((deep / kReopenSocketFile).string().size(), 108u);
  auto owned = own_data_folder(deep);
  ASSERT_TRUE(owned.ok()) << owned.error();
  ASSERT_TRUE(owned->has_value());
  EXPECT_TRUE(fs::is_socket(deep / kReopenSocketFile));
  std::thread answering = serve_once((*owned)->reopen_listener, true);
  EXPECT_TRUE(ask_owner_to_reopen(deep, 10s).ok());
  answering.join();
  release(**owned);
}

}  // namespace
}  // namespace zarp::data_dir
