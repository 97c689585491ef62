/*
 * Opens per-owner indexes through the registry and checks what ends up on disk and what is kept in
 * memory. Opening validates the owner, picks the data folder, clears other layouts, makes the
 * owner's private folder and loads the known fingerprints; an index it cannot accept is replaced
 * by an empty one. Several tests assign a new registry to the fixture to act out a restart: this
 * releases the writer lock, so it has to come before the files are changed or opened again.
 */
#include "zarp/search_index/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "document_form.h"
#include "index_fixture.h"
#include "zarp/base/crypto.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"

namespace zarp::search_index {
namespace {

namespace fs = std::filesystem;
using testing::IndexFixture;
using testing::task;
using testing::wait_committed;

// Makes the missing parent folders and replaces any earlier content. The stream is a temporary
// that closes at the end of its statement, so the bytes are in the file when this returns.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(IndexRegistry, OwnerRules) {
  struct Case {
    std::string owner;
    bool valid;
  };
  // The limit is 200 bytes, not characters: 66 three-byte characters and "ab" make 198 + 2 = 200,
  // and a 67th character in their place makes 201. Control characters are refused, including DEL
  // and the range up to U+009F, while U+00A0 just after it is accepted.
  const std::vector<Case> cases = {
      {"", false},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {repeat("中", 66) + "ab", true},  // 200 bytes
      {repeat("中", 67), false},        // 201 bytes
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7f", false},
      {"a\u0085b", false},
      {"a\u009fb", false},
      {"a\u00a0b", true},
      {"用户😀", true},
      {"user@example.com", true},
  };
  IndexFixture f;
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_owner(c.owner), c.valid) << c.owner;
    // Opening has to agree with the validity check for every name, so a refused owner cannot get
    // an index by going straight to the registry.
    auto opened = open_account_index(*f.registry, c.owner);
    EXPECT_EQ(opened.ok(), c.valid) << c.owner;
    if (!c.valid) {
      EXPECT_EQ(opened.error(), errors::kInvalidOwner);
    }
  }
}

TEST(IndexRegistry, OneFolderPerOwnerNamedByTheDigest) {
  IndexFixture f;
  auto lower = f.open("alice");
  auto upper = f.open("Alice");
  ASSERT_TRUE(lower && upper);
  // Owners are compared by exact case, and since the folder name is a digest, the two stay apart
  // even on a file system that ignores case.
  EXPECT_NE(lower, upper);
  // The folder name is the first 24 hex digits of the SHA-256 of the owner, so any accepted name,
  // whatever characters it holds, gives a plain name of fixed length.
  EXPECT_EQ(owner_folder_name("alice"), sha256_hex("alice").substr(0, 24));
  EXPECT_EQ(lower->folder, f.root() / kLayoutFolder / sha256_hex("alice").substr(0, 24));
  EXPECT_EQ(upper->folder, f.root() / kLayoutFolder / sha256_hex("Alice").substr(0, 24));
  EXPECT_TRUE(fs::is_directory(lower->folder));
  EXPECT_TRUE(fs::is_directory(upper->folder));
  // The same owner again: the same index, and one commit thread.
  EXPECT_EQ(f.open("alice"), lower);
}

TEST(IndexRegistry, FirstOpenRemovesOtherLayoutsOnly) {
  IndexFixture f;
  // v1 held one database per owner, before the shards.
  write_file(f.root() / "v1" / "old" / "iamglass", "x");
  write_file(f.root() / "notes.txt", "kept");
  write_file(f.folder.path / "outside" / "keep", "x");
  // The link leads to a folder outside the root. The cleanup has to remove the link itself;
  // deleting through it would take the "keep" file too.
  fs::create_directory_symlink(f.folder.path / "outside", f.root() / "link");
  ASSERT_TRUE(f.open("alice"));
  EXPECT_FALSE(fs::exists(f.root() / "v1"));
  // symlink_status looks at the link and not at its target; a plain exists() would also report a
  // leftover dangling link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.root() / "link")));
  EXPECT_TRUE(fs::exists(f.folder.path / "outside" / "keep"));  // the link was not followed
  // Plain files in the root are left alone; the cleanup takes folders and links.
  EXPECT_TRUE(fs::exists(f.root() / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(f.root() / kLayoutFolder));
  // Only the first open of the process lists the root.
  write_file(f.root() / "v9" / "data", "x");
  ASSERT_TRUE(f.open("bob"));
  EXPECT_TRUE(fs::exists(f.root() / "v9"));
}

TEST(IndexRegistry, TestDataFolderOnlyWhenAbsoluteAndExisting) {
  struct Case {
    std::string value;
    bool used;
  };
  // Owns the folder that the first case points to, so it has to outlive the loop, in which each
  // case gets a fixture of its own.
  IndexFixture probe;
  fs::create_directories(probe.folder.path / "test-data");
  const std::vector<Case> cases = {
      {(probe.folder.path / "test-data").string(), true},
      {"relative/test-data", false},
      {(probe.folder.path / "missing").string(), false},
      {"", false},
  };
  for (const Case& c : cases) {
    IndexFixture f;
    // Set before the open, since the base folder is settled when the index is opened.
    f.vars["ZARP_CALENDAR_TEST_DATA_DIR"] = c.value;
    auto index = f.open("alice");
    ASSERT_TRUE(index);
    // A value that cannot be used is passed over without an error, and the index goes to the
    // ordinary data folder.
    const fs::path expected_base = c.used ? fs::path(c.value) : f.data_folder();
    EXPECT_EQ(index->folder, expected_base / "search-index" / kLayoutFolder / owner_folder_name("alice")) << c.value;
  }
}

TEST(IndexRegistry, DataFolderFailureIsReportedAndNothingKept) {
  IndexFixture f;
  bool fail_once = true;
  // Built by hand instead of through the fixture so that the data folder can fail exactly once.
  // The callback holds references to f and fail_once, which are declared earlier and so outlive
  // the registry.
  SearchIndexRegistry registry(RegistryEnvironment{
      .data_folder = [&]() -> Result<fs::path> {
        if (fail_once) {
          fail_once = false;
          return fail("no home");
        }
        return f.data_folder();
      },
      .getenv = [](const char*) -> const char* { return nullptr; },
      .report = {},
  });
  auto first = open_account_index(registry, "alice");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "SEARCH_INDEX: no home");
  // The failed open leaves no entry behind, so the next open asks for the data folder again and
  // succeeds on the same registry.
  EXPECT_FALSE(find_open_index(registry, "alice"));
  EXPECT_TRUE(open_account_index(registry, "alice").ok());
}

// Builds an index for "alice" with two committed documents, then closes it.
void index_two_tasks(IndexFixture& f) {
  auto index = f.open("alice");
  ASSERT_TRUE(index);
  ASSERT_TRUE(apply_index_changes(*index, {task("1", "alpha"), task("2", "beta")}, {}).ok());
  ASSERT_TRUE(wait_committed(*index));
  // Makes sure there is something to lose: the tests that follow tell a wiped index from a kept
  // one by this count.
  ASSERT_EQ(index_figures(*index).documents, 2u);
}

TEST(IndexRegistry, DamagedOrForeignIndexIsRebuiltEmpty) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder)> damage;
  };
  // Each entry spoils a closed index in another way, from unreadable files to databases that open
  // well but are not this index. All of them have to end in the same empty, working index.
  const std::vector<Case> cases = {
      {"version file overwritten",
       [](const fs::path& folder) { write_file(shard_folder(folder, 0) / "iamglass", "garbage"); }},
      {"postings truncated in every shard",
       [](const fs::path& folder) {
         // Every shard is cut, so no intact one is left to answer for the rest.
         for (std::size_t shard = 0; shard < kShardCount; ++shard)
           fs::resize_file(shard_folder(folder, shard) / "postlist.glass", 100);
       }},
      {"a shard's folder replaced by a file",
       [](const fs::path& folder) {
         fs::remove_all(shard_folder(folder, 2));
         write_file(shard_folder(folder, 2), "x");
       }},
      {"the stub lists other databases",
       [](const fs::path& folder) { write_file(folder / kShardStubFile, "glass 0\n"); }},
      {"another program's database in a shard",
       [](const fs::path& folder) {
         // A valid database, but one without the schema mark. Its values include "task:1", which
         // must not turn up among the known items afterwards.
         fs::remove_all(shard_folder(folder, 1));
         Xapian::WritableDatabase other(shard_folder(folder, 1).string(), Xapian::DB_CREATE);
         Xapian::Document doc;
         doc.add_term("other");
         doc.add_value(0, "task:1");
         doc.add_value(1, "fp");
         other.add_document(doc);
         other.commit();
       }},
      {"one database in the owner's folder, as before the shards",
       [](const fs::path& folder) {
         // This database carries the right mark and a proper document, but lies in the owner's
         // folder itself and not in a shard, so its task:3 must not survive either.
         fs::remove_all(folder);
         Xapian::WritableDatabase single(folder.string(), Xapian::DB_CREATE);
         single.set_metadata(std::string(detail::kSchemaKey), std::string(detail::kSchemaMark));
         Xapian::Document doc;
         doc.add_boolean_term(detail::key_term("task:3"));
         doc.add_value(detail::kKeySlot, "task:3");
         doc.add_value(detail::kFingerprintSlot, "fp");
         single.add_document(doc);
         single.commit();
       }},
      {"the earlier layout, whose grams carried positions",
       [](const fs::path& folder) {
         // What the earlier code left: its own mark and positional grams.
         Xapian::WritableDatabase earlier(shard_folder(folder, 0).string(), Xapian::DB_OPEN);
         // Replaces the mark of a shard that otherwise opens normally; a mark from another layout
         // is reason enough to build the index anew.
         earlier.set_metadata(std::string(detail::kSchemaKey),
                              "v1 key kind status project fingerprint updated title all text; grams=zarp_grams; "
                              "positions=all pairs and triples; slot 2=lowered text");
         Xapian::Document doc;
         doc.add_boolean_term(detail::key_term("task:3"));
         doc.add_posting(detail::all_term("alp"), 1);
         doc.add_value(detail::kKeySlot, "task:3");
         doc.add_value(detail::kFingerprintSlot, "fp");
         earlier.add_document(doc);
         earlier.commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture f;
    index_two_tasks(f);
    // Taken as a path only, because the damage has to be done while no registry holds the index
    // open.
    const fs::path folder = f.owner_folder("alice");
    f.registry = f.make_registry();  // releases the index and its writer lock
    c.damage(folder);

    // Nothing has opened the index since the damage, so the status command itself has to open it
    // and thereby rebuild it.
    auto status = index_status(*f.registry, "alice");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->dump(), R"({"version":1,"documents":0,"known":0,"pending":false})");
    // The rebuilt index works: a reconcile asks for everything, updates commit.
    auto wanted = index_reconcile(*f.registry, "alice", {{"task:1", "fp"}, {"task:2", "fp"}});
    ASSERT_TRUE(wanted.ok());
    // Reconcile returns the keys whose fingerprint the index does not hold. The rebuilt one knows
    // none, so both are asked for.
    EXPECT_EQ(wanted->dump(), R"(["task:1","task:2"])");
    // Looks up the index without opening it: the commands above must have left it open in the
    // registry.
    auto index = find_open_index(*f.registry, "alice");
    ASSERT_TRUE(apply_index_changes(*index, {task("1", "gamma")}, {}).ok());
    ASSERT_TRUE(wait_committed(*index));
    auto page = run_keyword_query(*index, SearchQuery{.query = "gamma"});
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->total, 1u);
  }
}

// The folders are made private by the registry, not by the process's umask
// (the program's is 077, a test's or a library caller's may be 022), both at
// the first open and when a damaged index is made again. The engine's files
// inside follow the umask; these folders keep them from other users.
TEST(IndexRegistry, IndexFoldersArePrivateWhateverTheUmask) {
  // Keeps the special bits along with the permissions, so a stray set-id or sticky bit would also
  // fail the comparison with 0700.
  auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  // The umask belongs to the whole process. With 022, a folder made in the usual way would get
  // 0755, so 0700 can only come from an explicit choice by the registry.
  const mode_t old_umask = ::umask(022);
  IndexFixture f;
  // The outcome is kept in a bool and asserted only after the umask is restored; an ASSERT here
  // could return early and leave 022 in place for the tests that follow.
  const bool first_opened = f.open("alice") != nullptr;
  // A damaged index: its folder is removed and made again.
  f.registry = f.make_registry();
  write_file(f.owner_folder("alice") / "iamglass", "garbage");
  const bool rebuilt = f.open("alice") != nullptr;
  ::umask(old_umask);
  ASSERT_TRUE(first_opened && rebuilt);
  for (const fs::path& folder : {f.data_folder(), f.root(), f.root() / kLayoutFolder, f.owner_folder("alice")})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
}

TEST(IndexRegistry, KnownFingerprintsComeBackAfterReopen) {
  IndexFixture f;
  index_two_tasks(f);
  f.registry = f.make_registry();
  auto index = f.open("alice");
  ASSERT_TRUE(index);
  // The known map is shared and guarded by this mutex, so it is held while the map is compared.
  std::lock_guard lock(index->known_mutex);
  // The map is filled from what the documents stored, not from memory of the earlier run. The
  // helper gives the same fingerprint for the same arguments, so calling it again yields the
  // expected values.
  EXPECT_EQ(index->known, (std::map<std::string, std::string>{{"task:1", task("1", "alpha").fingerprint},
                                                              {"task:2", task("2", "beta").fingerprint}}));
}

TEST(IndexRegistry, IndexHeldByAnotherWriterIsReportedNotWiped) {
  IndexFixture f;
  index_two_tasks(f);
  // A second registry over the same data folder stands for another process.
  auto other = f.make_registry();
  // The fixture's own registry still holds the writer lock. A failed open must not be mistaken for
  // damage here, since a rebuild would delete an index that is in use.
  auto opened = open_account_index(*other, "alice");
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().starts_with("SEARCH_INDEX: ")) << opened.error();
  EXPECT_NE(opened.error(), errors::kInvalidOwner);
  // Asked of the first registry, whose index still has both of its documents.
  EXPECT_EQ(index_figures(*find_open_index(*f.registry, "alice")).documents, 2u);
}

TEST(IndexRegistry, ActiveOwner) {
  IndexFixture f;
  EXPECT_FALSE(active_owner(*f.registry));
  set_active_owner(*f.registry, "alice");
  set_active_owner(*f.registry, "bob");
  // The later call replaces the earlier owner; there is one active owner per registry, and none
  // until it is set.
  EXPECT_EQ(active_owner(*f.registry), "bob");
}

}  // namespace
}  // namespace zarp::search_index
