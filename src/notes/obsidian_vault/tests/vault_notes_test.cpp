/*
 * Checks reading, writing, renaming, trashing and listing the notes of a granted vault. A caller
 * passes the hash of the content it last saw; a call that would change a note goes ahead only if
 * the file still has that hash, and otherwise reports a conflict, while a write without a hash may
 * only create. The last part swaps a note for a FIFO in the middle of a call, with a watchdog
 * thread that frees a call stuck on it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_notes.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_resolve.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

class Notes : public testing::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    grants_ = std::make_unique<VaultGrantStore>(base_ / kGrantsFileName);
    ASSERT_TRUE(grants_->add_vault_grant(vault_).ok());
    root_ = vault_.string();
  }
  static unsigned mode_of(const stdfs::path& p) {
    struct stat st {};
    // lstat looks at the entry itself rather than at a link's target; the mask below also keeps
    // the setuid, setgid and sticky bits.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  std::vector<std::string> names(const stdfs::path& dir) {
    std::vector<std::string> out;
    // Hidden names are included, so a leftover temporary would be seen; the sort is needed because
    // the iterator gives no fixed order.
    for (const auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::unique_ptr<VaultGrantStore> grants_;
  std::string root_;
};

// The exact item for a missing note, used as "current" in a conflict; the path is part of the
// text, so it fits only "A/b.md".
const char* kMissingItem =
    R"({"path":"A/b.md","content":null,"hash":null,"size":0,"modifiedMs":0,"skipped":"missing"})";

TEST_F(Notes, WriteCreatesOnlyNewNotesAndReplacesOnlyWhatItLastSaw) {
  auto created = vault_write(*grants_, root_, "Daily/a.md", "hello", std::nullopt);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["status"], "written");
  EXPECT_EQ((*created)["hash"], content_hash("hello"));
  EXPECT_EQ(mode_of(vault_ / "Daily" / "a.md"), 0644u);
  EXPECT_EQ(dump_json(*vault_write(*grants_, root_, "Daily/a.md", "other", std::nullopt)), R"({"status":"exists"})");
  EXPECT_EQ(slurp(vault_ / "Daily" / "a.md"), "hello");

  auto stale = vault_write(*grants_, root_, "Daily/a.md", "mine", content_hash("old text"));
  EXPECT_EQ((*stale)["status"], "conflict");
  // A conflict brings the present content along, so the caller can merge without a second read.
  EXPECT_EQ((*stale)["current"]["content"], "hello");
  EXPECT_EQ(slurp(vault_ / "Daily" / "a.md"), "hello");

  ::chmod((vault_ / "Daily" / "a.md").c_str(), 04755);
  // The expected hash may be in capitals and have whitespace around it: this one still matches and
  // lets the write through.
  std::string upper = content_hash("hello");
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto replaced = vault_write(*grants_, root_, "Daily/a.md", "", "  " + upper + "\n");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ((*replaced)["hash"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(slurp(vault_ / "Daily" / "a.md"), "");
  // Replacing keeps the mode set above, the 04000 bit included, instead of the 0644 a new note
  // gets.
  EXPECT_EQ(mode_of(vault_ / "Daily" / "a.md"), 04755u);
  // No temporary stays beside the note.
  EXPECT_EQ(names(vault_ / "Daily"), std::vector<std::string>{"a.md"});
  // A hash with one more character is no match, even though it begins with the right one.
  EXPECT_FALSE(hash_matches(content_hash(""), content_hash("") + "0"));
}

TEST_F(Notes, AnExpectedHashForAMissingNoteIsAConflictAndCreatesNoFolder) {
  for (const char* path : {"A/b.md"}) {
    // The hash given is that of the very text to be written, yet with no file there is nothing it
    // can match.
    auto reply = vault_write(*grants_, root_, path, "x", content_hash("x"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(dump_json(*reply), std::string(R"({"status":"conflict","current":)") + kMissingItem + "}");
  }
  EXPECT_FALSE(stdfs::exists(vault_ / "A"));
  stdfs::create_directory(vault_ / "A");
  // The answer is the same when the parent folder exists.
  EXPECT_EQ((*vault_write(*grants_, root_, "A/b.md", "x", content_hash("x")))["status"], "conflict");
}

TEST_F(Notes, SixteenMebibytesAreTheEdge) {
  const std::string largest(kMaxNoteBytes, 'a');
  ASSERT_EQ((*vault_write(*grants_, root_, "big.md", largest, std::nullopt))["status"], "written");
  EXPECT_EQ(vault_write(*grants_, root_, "bigger.md", largest + "a", std::nullopt).error(), errors::kTooLarge);
  // Put there directly, because vault_write refuses this size.
  put(vault_ / "bigger.md", largest + "a");
  auto read = vault_read(*grants_, root_, {"big.md", "bigger.md"});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)[0]["size"], kMaxNoteBytes);
  EXPECT_TRUE((*read)[0]["content"].is_string());
  // A note over the limit is skipped but does not fail the call, and its true size is still
  // reported.
  EXPECT_EQ((*read)[1]["skipped"], "too_large");
  EXPECT_EQ((*read)[1]["size"], kMaxNoteBytes + 1);
}

TEST_F(Notes, ReadReportsEachPathsOutcome) {
  put(vault_ / "a.md", "text");
  put(vault_ / "raw.bin", std::string("\xff\xfe", 2));
  put(vault_ / "File", "not a folder");
  stdfs::create_directory(vault_ / "Folder");
  stdfs::create_symlink(vault_ / "a.md", vault_ / "link.md");
  // Results keep the order and the duplicates of the request: "a.md" is read twice. A path below a
  // file, a folder and a link all count as missing, even though the link leads to a readable note.
  auto read = vault_read(*grants_, root_, {"a.md", "raw.bin", "File/x.md", "Folder", "link.md", "gone.md", "a.md"});
  ASSERT_TRUE(read.ok()) << read.error();
  std::vector<std::string> skipped;
  for (const auto& item : *read) skipped.push_back(item["skipped"].is_null() ? "" : item["skipped"].get<std::string>());
  EXPECT_EQ(skipped, (std::vector<std::string>{"", "not_utf8", "missing", "missing", "missing", "missing", ""}));
  // Content that is not UTF-8 still has the hash of its raw bytes.
  EXPECT_EQ((*read)[1]["hash"], content_hash(std::string("\xff\xfe", 2)));
  EXPECT_EQ(*vault_read(*grants_, root_, {}), Json::array());
  // One invalid path refuses the whole request, unlike a missing note, which only marks its own
  // item.
  EXPECT_EQ(vault_read(*grants_, root_, {"a.md", "../x.md"}).error(), errors::kInvalidPath);
  // The limit counts paths as given, so repeating one note 5001 times does not get around it.
  EXPECT_EQ(vault_read(*grants_, root_, std::vector<std::string>(5001, "a.md")).error(), errors::kTooManyRead);
  // The root is checked even when there is nothing to read.
  EXPECT_EQ(vault_read(*grants_, (base_ / "other").string(), {}).error(), errors::kRootNotFound);
}

TEST_F(Notes, RenameMovesOnlyWhatItLastSawAndNeverReplaces) {
  put(vault_ / "a.md", "A");
  put(vault_ / "b.md", "B");
  const std::string hash = content_hash("A");
  EXPECT_EQ(dump_json(*vault_rename(*grants_, root_, "a.md", "c.md", content_hash("?"))), R"({"status":"conflict"})");
  EXPECT_EQ(dump_json(*vault_rename(*grants_, root_, "a.md", "b.md", hash)), R"({"status":"exists"})");
  EXPECT_EQ(dump_json(*vault_rename(*grants_, root_, "gone.md", "x.md", hash)), R"({"status":"missing"})");
  // A note's own name does not count as taken, so renaming it to itself succeeds.
  EXPECT_EQ((*vault_rename(*grants_, root_, "a.md", "a.md", hash))["status"], "renamed");
  // The target's parent folder "New" does not exist yet and is made by the rename.
  auto moved = vault_rename(*grants_, root_, "a.md", "New/c.md", hash);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ((*moved)["status"], "renamed");
  EXPECT_EQ((*moved)["hash"], hash);
  EXPECT_EQ(slurp(vault_ / "New" / "c.md"), "A");
  EXPECT_EQ(slurp(vault_ / "b.md"), "B");
  stdfs::create_symlink(vault_ / "b.md", vault_ / "l.md");
  // The hash is that of "A" while the link leads to "B"; the answer names the link, not a
  // conflict.
  EXPECT_EQ(vault_rename(*grants_, root_, "l.md", "m.md", hash).error(), errors::kSymlinkTarget);
}

TEST_F(Notes, TrashTakesOnlyTheNoteItLastSaw) {
  // Must come before the first note is really trashed, so that it goes to the private Trash
  // checked below.
  const auto data = testing::trash_data_home();
  put(vault_ / "t.md", "T");
  EXPECT_EQ(dump_json(*vault_trash(*grants_, root_, "t.md", content_hash("?"))), R"({"status":"conflict"})");
  EXPECT_EQ(dump_json(*vault_trash(*grants_, root_, "t.md", content_hash("T"))), R"({"status":"trashed"})");
  EXPECT_FALSE(stdfs::exists(vault_ / "t.md"));
  EXPECT_EQ(slurp(data / "Trash" / "files" / "t.md"), "T");
  EXPECT_EQ(dump_json(*vault_trash(*grants_, root_, "t.md", content_hash("T"))), R"({"status":"missing"})");
}

// Opens the writing end of a FIFO when a call is still running after a while: an open blocked on the
// FIFO then ends, and the test reports it instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(stdfs::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          std::unique_lock lock(mutex_);
          // True as soon as finish() sets `done_`, even if that came before the wait began; false
          // only after 20 seconds without it.
          if (done_changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done_; })) return;
          fired_ = true;
          // With O_NONBLOCK this open fails at once if nobody is reading, so the watchdog cannot
          // get stuck itself. If a reader is blocked in its open, this releases it, and the close
          // then gives it end of file.
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }) {}
  // Whether the call had to be freed.
  bool finish() {
    {
      // Call finish() exactly once on each watchdog: destroying a thread that was not joined ends
      // the process, and joining twice fails.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
    // The thread has ended, so `fired_` can be read without the lock.
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool fired_ = false;
  // Declared last because members are built in this order: the thread starts at once and uses the
  // mutex, the condition and both flags.
  std::thread thread_;
};

// A note swapped for a FIFO between its check and its opening: no call waits for a writer, and none
// takes the FIFO for the note.
TEST_F(Notes, AFifoPutInPlaceOfANoteHoldsNoCall) {
  const stdfs::path note = vault_ / "a.md";
  vault_testing::set_between_check_and_open([&](const stdfs::path& place) {
    // Acts only while the note is a regular file, so when the hook runs again in the same call it
    // leaves the FIFO in place.
    if (place != note || !stdfs::is_regular_file(note)) return;
    stdfs::remove(note);
    ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0);
  });
  struct Case {
    const char* name;
    // Kept as a function so that the call runs only once the hook is set and the watchdog is
    // waiting.
    std::function<std::string()> call;
    std::string expected;
  };
  const std::string hash = content_hash("A");
  // A read takes the swapped note for missing and a write sees a conflict, while rename and trash
  // fail with their own errors.
  const Case cases[] = {
      {"read", [&] { return dump_json((*vault_read(*grants_, root_, {"a.md"}))[0]["skipped"]); }, R"("missing")"},
      {"write", [&] { return dump_json((*vault_write(*grants_, root_, "a.md", "B", hash))["status"]); },
       R"("conflict")"},
      {"rename", [&] { return vault_rename(*grants_, root_, "a.md", "b.md", hash).error(); }, errors::kRenameFailed},
      {"trash", [&] { return vault_trash(*grants_, root_, "a.md", hash).error(); }, errors::kTrashFailed},
  };
  for (const auto& c : cases) {
    // Clears the FIFO of the round before; otherwise put() would open it for writing and wait for
    // a reader. In the first round there is nothing to remove, which is no error.
    stdfs::remove(note);
    put(note, "A");
    FifoWatchdog watchdog(note);
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_FALSE(watchdog.finish()) << c.name << " waited on the FIFO";
    EXPECT_FALSE(stdfs::exists(vault_ / "b.md")) << c.name;
  }
  // The hook refers to the local `note`, so it must not outlive this test.
  vault_testing::set_between_check_and_open(nullptr);
}

TEST_F(Notes, ListGivesTheMarkdownFilesWithSizes) {
  put(vault_ / "b.md", "bb");
  // The extension counts in capitals too.
  put(vault_ / "a" / "c.MD", "c");
  put(vault_ / "x.txt", "x");
  auto list = vault_list(*grants_, root_);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ((*list).size(), 2u);
  // Sorted by whole path, so "a/c.MD" comes before "b.md" although it lies deeper.
  EXPECT_EQ((*list)[0]["path"], "a/c.MD");
  EXPECT_EQ((*list)[1]["size"], 2);
}

}  // namespace
}  // namespace zarp::obsidian_vault
