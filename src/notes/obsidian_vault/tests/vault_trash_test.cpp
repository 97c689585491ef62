#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_resolve.h"
#include "zarp/obsidian_vault/vault_trash.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

class Trash : public testing::TempFolder {
 protected:
  // The folder holding `relative`'s last segment, opened as the commands open it.
  VaultFolder folder_of(const stdfs::path& vault, const std::vector<std::string>& segments) {
    auto parent = resolve_vault_parent(vault, segments, false);
    EXPECT_TRUE(parent.ok() && parent->has_value());
    return std::move(**parent);
  }
  static struct stat lstat_of(const stdfs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  Status trash(const stdfs::path& vault, const std::vector<std::string>& segments) {
    const VaultFolder folder = folder_of(vault, segments);
    return move_to_trash(folder, segments.back(), lstat_of(folder.path() / segments.back()));
  }
};

// What Debian's trash-list (trash-cli) prints for the trashes it finds.
std::string trash_list() {
  std::string out;
  FILE* pipe = ::popen("trash-list 2>&1", "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The home Trash of a private XDG_DATA_HOME: what trash-list reads, names that need escaping and a
// name already in the Trash included.
TEST_F(Trash, ATrashedEntryLiesInTheHomeTrashWithItsOriginalPath) {
  const auto data = testing::trash_data_home();
  put(vault_ / "Daily" / "a.md", "note");
  put(vault_ / "Other" / "a.md", "other note");
  put(vault_ / "日记 2024" / "会议 #1%.md", "中文");
  ASSERT_TRUE(trash(vault_, {"Daily", "a.md"}).ok());
  ASSERT_TRUE(trash(vault_, {"Other", "a.md"}).ok());
  ASSERT_TRUE(trash(vault_, {"日记 2024", "会议 #1%.md"}).ok());
  EXPECT_FALSE(stdfs::exists(vault_ / "Daily" / "a.md"));
  EXPECT_EQ(slurp(data / "Trash" / "files" / "a.md"), "note");
  EXPECT_EQ(slurp(data / "Trash" / "files" / "a.md.2"), "other note");
  const std::string info = slurp(data / "Trash" / "info" / "a.md.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + (vault_ / "Daily" / "a.md").string() + "\nDeletionDate=", 0), 0u)
      << info;
  EXPECT_NE(slurp(data / "Trash" / "info" / "会议 #1%.md.trashinfo").find("/%E4%BC%9A%E8%AE%AE%20%231%25.md\n"),
            std::string::npos);
  // The desktop's own trash tools see each under its original path.
  const std::string listed = trash_list();
  for (const auto& original :
       {vault_ / "Daily" / "a.md", vault_ / "Other" / "a.md", vault_ / "日记 2024" / "会议 #1%.md"})
    EXPECT_NE(listed.find(original.string()), std::string::npos) << original << "\n" << listed;

  ASSERT_TRUE(trash(vault_, {"Daily"}).ok());
  EXPECT_TRUE(stdfs::is_directory(data / "Trash" / "files" / "Daily"));
}

// The entry is renamed out of the folder the command checked: a folder on the way swapped for a link
// afterwards, or a link or another file put in the entry's place, never sends anything from outside the
// vault to the Trash.
TEST_F(Trash, OnlyTheCheckedEntryOfTheCheckedFolderIsTrashed) {
  const auto data = testing::trash_data_home();
  put(vault_ / "Notes" / "swap.md", "in the vault");
  put(base_ / "outside" / "swap.md", "outside");
  put(base_ / "outside" / "secret.md", "secret");

  const VaultFolder notes = folder_of(vault_, {"Notes", "swap.md"});
  const struct stat checked = lstat_of(vault_ / "Notes" / "swap.md");
  stdfs::rename(vault_ / "Notes", vault_ / "Moved");
  stdfs::create_directory_symlink(base_ / "outside", vault_ / "Notes");
  ASSERT_TRUE(move_to_trash(notes, "swap.md", checked).ok());
  EXPECT_EQ(slurp(base_ / "outside" / "swap.md"), "outside");
  EXPECT_FALSE(stdfs::exists(vault_ / "Moved" / "swap.md"));
  EXPECT_EQ(slurp(data / "Trash" / "files" / "swap.md"), "in the vault");

  put(vault_ / "Moved" / "link.md", "a note");
  put(vault_ / "Moved" / "other.md", "a note");
  const struct stat link_checked = lstat_of(vault_ / "Moved" / "link.md");
  const struct stat other_checked = lstat_of(vault_ / "Moved" / "other.md");
  stdfs::remove(vault_ / "Moved" / "link.md");
  stdfs::create_symlink(base_ / "outside" / "secret.md", vault_ / "Moved" / "link.md");
  // Another file in its place, as an editor's save leaves it: the old one stays until the rename.
  put(vault_ / "Moved" / "other.md.new", "written since the check");
  stdfs::rename(vault_ / "Moved" / "other.md.new", vault_ / "Moved" / "other.md");
  const VaultFolder moved = folder_of(vault_, {"Moved", "x.md"});
  EXPECT_EQ(move_to_trash(moved, "link.md", link_checked).error(), errors::kTrashFailed);
  EXPECT_EQ(move_to_trash(moved, "other.md", other_checked).error(), errors::kTrashFailed);
  EXPECT_TRUE(stdfs::is_symlink(vault_ / "Moved" / "link.md"));
  EXPECT_EQ(slurp(base_ / "outside" / "secret.md"), "secret");
  EXPECT_EQ(slurp(vault_ / "Moved" / "other.md"), "written since the check");
  EXPECT_FALSE(stdfs::exists(data / "Trash" / "info" / "link.md.trashinfo"));
  EXPECT_FALSE(stdfs::exists(data / "Trash" / "info" / "other.md.trashinfo"));
  EXPECT_EQ(move_to_trash(moved, "gone.md", other_checked).error(), errors::kTrashFailed);
}

// A vault on another file system (a disk of its own) trashes into the Trash at the top of that disk, as
// no rename crosses file systems, with the path relative to the disk. The disk is a tmpfs mounted in a
// mount namespace of a child process; where that cannot be made (no privilege) the test is skipped.
TEST_F(Trash, AVaultOnAnotherDiskTrashesIntoTheTrashOnThatDisk) {
  testing::trash_data_home();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string failures;
    auto check = [&](bool good, const std::string& what) {
      if (!good) failures += what + "\n";
    };
    const stdfs::path disk = base_ / "disk";
    stdfs::create_directory(disk);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("zarp-test-disk", disk.c_str(), "tmpfs", 0, "mode=0755") != 0)
      ::_exit(77);
    const std::string uid = std::to_string(::geteuid());
    const stdfs::path vault = disk / "Vault";
    put(vault / "Daily" / "a.md", "on the disk");
    check(trash(vault, {"Daily", "a.md"}).ok(), "trash into .Trash-uid");
    check(slurp(disk / (".Trash-" + uid) / "files" / "a.md") == "on the disk", "file in .Trash-uid/files");
    const std::string info = slurp(disk / (".Trash-" + uid) / "info" / "a.md.trashinfo");
    check(info.find("\nPath=Vault/Daily/a.md\n") != std::string::npos, "relative Path=: " + info);
    check(trash_list().find((vault / "Daily" / "a.md").string()) != std::string::npos, "trash-list: " + trash_list());

    // A shared, sticky .Trash at the top takes precedence, in a folder of this user.
    stdfs::create_directory(disk / ".Trash");
    ::chmod((disk / ".Trash").c_str(), 01777);
    put(vault / "b.md", "shared");
    check(trash(vault, {"b.md"}).ok(), "trash into .Trash/uid");
    check(slurp(disk / ".Trash" / uid / "files" / "b.md") == "shared", "file in .Trash/uid/files");
    const ssize_t written = ::write(report[1], failures.data(), failures.size());
    ::_exit(written == static_cast<ssize_t>(failures.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string failures;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for a disk of the test's own";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace zarp::obsidian_vault
