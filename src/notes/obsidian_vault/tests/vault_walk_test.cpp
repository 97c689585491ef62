/*
 * Exercises the vault walk and the two listings built on it, vault_list and vault_media, against
 * real folders. The fixture can run the same checks once for each way of opening folders, as both
 * must give the same result. The tests cover what is listed and in which order, the limit on
 * files, the use of descriptors in a large vault, and folders without read permission. The opening
 * mode and the descriptor limit belong to the whole process, so both are put back for the tests
 * that follow.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_media.h"
#include "zarp/obsidian_vault/vault_notes.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_walk.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

class Walk : public testing::TempFolder {
 protected:
  // in_both_ways leaves the switch on after its second round, so it is reset here, where it also
  // happens when an assertion ended the test early.
  void TearDown() override {
    vault_testing::walk_without_openat2(false);
    TempFolder::TearDown();
  }
  // The walk opens folders by whole paths (openat2) and, as on older kernels, one segment at a time.
  template <typename Check>
  void in_both_ways(Check&& check) {
    // An ASSERT inside the check leaves only that round, so the second way still runs after a
    // failure in the first.
    for (bool by_segments : {false, true}) {
      SCOPED_TRACE(by_segments ? "one segment at a time" : "openat2");
      vault_testing::walk_without_openat2(by_segments);
      check();
    }
  }
  static std::vector<std::string> paths(const std::vector<VaultWalkEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
  }
};

// Restores the process's soft limit of open descriptors on leaving.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // Only the soft limit changes. The hard one is kept, so that a process without privileges may
    // raise the soft limit again in the destructor.
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // False when the limit could not be lowered; a test should then stop, as it would prove nothing
  // under the usual limit.
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

TEST_F(Walk, ListsNotesSortedAndSkipsHiddenLinkedAndForeignPlaces) {
  put(vault_ / "b.md", "b");
  put(vault_ / "a" / "z.md", "zz");
  put(vault_ / "a.md", "a");
  put(vault_ / "img.png", "png");
  // A backslash is an ordinary character in a POSIX name, but validate_vault_path refuses it, so
  // the walk leaves such a folder out as well.
  for (const char* hidden : {".git/x.md", ".obsidian/y.md", "node_modules/z.md", "back\\slash/w.md", ".h.md"})
    put(vault_ / hidden, "h");
  put(base_ / "outside" / "secret.md", "s");
  stdfs::create_directory_symlink(base_ / "outside", vault_ / "linked");
  stdfs::create_symlink(base_ / "outside" / "secret.md", vault_ / "link.md");
  // The pipe has a matching name but is not a regular file, so it must not be listed.
  ASSERT_EQ(::mkfifo((vault_ / "pipe.md").c_str(), 0600), 0);

  in_both_ways([&] {
    auto notes = walk_vault_files(vault_, kMaxNotes, is_markdown_name);
    ASSERT_TRUE(notes.ok()) << notes.error();
    // Whole paths are compared byte by byte: '.' (0x2E) comes before '/' (0x2F), which puts a.md
    // ahead of a/z.md.
    EXPECT_EQ(paths(notes->files), (std::vector<std::string>{"a.md", "a/z.md", "b.md"}));
    EXPECT_EQ(notes->files[1].size, 2u);
    EXPECT_GT(notes->files[1].modified_ms, 0u);
    EXPECT_TRUE(notes->unreadable_folders.empty());
    auto folders = walk_vault_folders(vault_);
    ASSERT_TRUE(folders.ok());
    EXPECT_EQ(*folders, std::vector<std::string>{"a"});
  });
  EXPECT_EQ(walk_vault_files(base_ / "gone", kMaxNotes, is_markdown_name).error(), errors::kReadFailed);
}

TEST_F(Walk, StopsOneFilePastTheLimit) {
  for (int i = 0; i < 20; ++i) put(vault_ / ("n" + std::to_string(i) + ".md"), "");
  // Twenty files meet a limit of 20 exactly. The next one lies in a subfolder and still breaks it,
  // so the count runs over the whole vault and not per folder.
  EXPECT_TRUE(walk_vault_files(vault_, 20, is_markdown_name).ok());
  put(vault_ / "deep" / "one-more.md", "");
  EXPECT_EQ(walk_vault_files(vault_, 20, is_markdown_name).error(), errors::kTooManyFiles);
  EXPECT_TRUE(walk_vault_files(vault_, 21, is_markdown_name).ok());
}

TEST_F(Walk, ExactlyTwentyThousandNotesAreListedAndOneMoreFails) {
  // 20 folders of 1000 files make 20,000 notes, exactly kMaxNotes. The files stay empty, as only
  // their number matters.
  for (int f = 0; f < 20; ++f) {
    const auto folder = vault_ / ("f" + std::to_string(f));
    stdfs::create_directory(folder);
    for (int i = 0; i < 1000; ++i) std::ofstream(folder / (std::to_string(i) + ".md"));
  }
  auto all = walk_vault_files(vault_, kMaxNotes, is_markdown_name);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->files.size(), 20000u);
  std::ofstream(vault_ / "extra.md");
  EXPECT_EQ(walk_vault_files(vault_, kMaxNotes, is_markdown_name).error(), errors::kTooManyFiles);
}

// Folders waiting to be walked hold no descriptors: a wide and deep vault lists whole while the
// process may open only 256 files (the walk used to keep one open per waiting folder).
TEST_F(Walk, AVaultOfThousandsOfFoldersWalksUnderALowDescriptorLimit) {
  VaultGrantStore grants(base_ / kGrantsFileName);
  ASSERT_TRUE(grants.add_vault_grant(vault_).ok());
  std::size_t notes = 0;
  for (int f = 0; f < 1200; ++f) {
    const auto folder = vault_ / ("f" + std::to_string(f));
    put(folder / "n.md", "n");
    ++notes;
    // Every hundredth folder, 12 in all, gets a chain of 40 nested folders with a note at its end.
    // That makes 1200 + 12 = 1212 notes and 1200 + 480 = 1680 folders.
    if (f % 100 == 0) {
      stdfs::path deep = folder;
      for (int d = 0; d < 40; ++d) deep /= "d" + std::to_string(d);
      put(deep / "deep.md", "d");
      ++notes;
    }
  }
  // Lowered only once the vault is built, and restored when the test body ends, before the fixture
  // cleans up.
  const DescriptorLimit limit(256);
  ASSERT_TRUE(limit.set());
  in_both_ways([&] {
    auto listed = vault_list(grants, vault_.string());
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed->size(), notes);
    // A folder that failed to open for want of descriptors could show up as unreadable in a
    // successful listing, so success alone is not enough.
    for (const auto& entry : *listed) EXPECT_FALSE(entry.contains("unreadable")) << entry["path"];
    auto folders = walk_vault_folders(vault_);
    ASSERT_TRUE(folders.ok());
    EXPECT_EQ(folders->size(), 1200u + 12u * 40u);
  });
}

// A folder the walk cannot read is reported as such, its notes neither listed nor taken for gone;
// the rest of the vault lists as usual. The root itself unreadable fails the walk.
TEST_F(Walk, AFolderThatCannotBeReadIsReportedNeverTakenForEmpty) {
  VaultGrantStore grants(base_ / kGrantsFileName);
  ASSERT_TRUE(grants.add_vault_grant(vault_).ok());
  put(vault_ / "a.md", "a");
  put(vault_ / "Locked" / "secret.md", "s");
  put(vault_ / "Locked" / "inner" / "deeper.md", "d");
  put(vault_ / "Blind" / "b.md", "b");  // its names can be read, their metadata cannot
  put(vault_ / "Blind" / "pic.png", "p");
  put(vault_ / "Open" / "o.md", "o");
  put(vault_ / "Open" / "pic.png", "p");
  ::chmod((vault_ / "Locked").c_str(), 0);
  ::chmod((vault_ / "Blind").c_str(), 0400);

  {
    const testing::PermissionBitsBind bind;
    in_both_ways([&] {
      auto listed = vault_list(grants, vault_.string());
      ASSERT_TRUE(listed.ok()) << listed.error();
      std::vector<std::string> shown;
      for (const auto& entry : *listed)
        shown.push_back(entry["path"].get<std::string>() + (entry.contains("unreadable") ? " unreadable" : ""));
      // An unreadable folder stands in the list under its path with a trailing slash, sorted among
      // the notes. Capitals sort before small letters, so a.md comes last.
      EXPECT_EQ(shown, (std::vector<std::string>{"Blind/ unreadable", "Locked/ unreadable", "Open/o.md", "a.md"}));
      EXPECT_EQ(dump_json((*listed)[1]), R"({"path":"Locked/","size":0,"modifiedMs":0,"unreadable":true})");

      // The unreadable folders themselves are still listed, but inner lies below one of them and
      // cannot be seen.
      EXPECT_EQ(*walk_vault_folders(vault_), (std::vector<std::string>{"Blind", "Locked", "Open"}));
      // Blind/pic.png is left out without a mark, unlike in vault_list, because this answer holds
      // nothing but paths.
      EXPECT_EQ(dump_json(*vault_media(grants, vault_.string())), R"(["Open/pic.png"])");
    });
    ::chmod(vault_.c_str(), 0);
    EXPECT_EQ(vault_list(grants, vault_.string()).error(), errors::kReadFailed);
    ::chmod(vault_.c_str(), 0755);
  }
  ::chmod((vault_ / "Locked").c_str(), 0755);
  ::chmod((vault_ / "Blind").c_str(), 0755);
  // With the permissions back, the five notes are a.md, Blind/b.md, Locked/secret.md,
  // Locked/inner/deeper.md and Open/o.md.
  EXPECT_EQ(vault_list(grants, vault_.string())->size(), 5u);
}

}  // namespace
}  // namespace zarp::obsidian_vault
