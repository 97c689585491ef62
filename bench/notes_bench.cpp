// Notes: a vault's list and read of 5,000 notes among 20,000 files against
// plain readdir and read, a note write against write, fsync and rename, a
// 4 MiB "vault-file" range against a plain pread of the same bytes, and
// apple_notes_read of 2,000 notes against one SELECT of the bodies with their
// inflation (the least any reader has to do).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "proto_writer.h"
#include "zarp/apple_notes/note_markdown.h"
#include "zarp/apple_notes/notes_database.h"
#include "zarp/apple_notes/notes_reader.h"
#include "zarp/base/encoding.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/obsidian_vault/vault_grants.h"
#include "zarp/obsidian_vault/vault_media.h"
#include "zarp/obsidian_vault/vault_notes.h"

namespace {

namespace stdfs = std::filesystem;
using namespace zarp;

// Ten times the 4 MiB that is read, so plenty of the file remains after the range measured below.
constexpr std::size_t kVideoBytes = 40u << 20;
constexpr int kNotes = 2000;

// mkdtemp fills in the X's inside the string's own buffer. canonical() then resolves symbolic
// links, so the path handed out names the real folder.
stdfs::path temp_folder(const char* name) {
  std::string pattern = (stdfs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return stdfs::canonical(pattern);
}

// Members are initialized in the order they are declared: root and grants are both built from
// base, so base has to stay first.
struct Vault {
  stdfs::path base = temp_folder("zarp-bench-vault");
  stdfs::path root = base / "Vault";
  obsidian_vault::VaultGrantStore grants{base / "grants.json"};
  Vault() {
    stdfs::create_directories(root / "clips");
    std::ofstream(root / "clips/long.mp4", std::ios::binary) << std::string(kVideoBytes, 'v');
    if (!grants.add_vault_grant(root).ok()) std::abort();
  }
  ~Vault() {
    std::error_code ec;
    stdfs::remove_all(base, ec);
  }
};

void BM_VaultFileRange4MiB(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count. Being
  // static, the 40 MiB file is written once and removed at exit.
  static Vault vault;
  // The root is encoded on its own first, which makes it one segment without slashes, and then
  // again together with the file's path. A slash inside the root ends up as %252F, the ones before
  // "clips" and "long.mp4" as %2F; decoding once gives back the boundary between root and file.
  const std::string path =
      percent_encode_unreserved(percent_encode_unreserved(vault.root.string()) + "/clips/long.mp4");
  for (auto _ : state) {
    // The range has no end and starts at the second 4 MiB of the file. About 36 MiB follow, yet
    // the reply is expected to be a 206 with exactly 4 MiB, so the check also holds the reply to
    // that cap.
    auto reply = obsidian_vault::vault_file_reply(&vault.grants, true, path, std::string("bytes=4194304-"));
    if (reply.status != 206 || reply.body.size() != 4'194'304) state.SkipWithError("unexpected reply");
    benchmark::DoNotOptimize(reply.body.data());
  }
  state.SetBytesProcessed(state.iterations() * 4'194'304);
}
BENCHMARK(BM_VaultFileRange4MiB)->Unit(benchmark::kMicrosecond);

// The floor: open, fstat and pread of the same 4 MiB into a fresh buffer.
void BM_Pread4MiB(benchmark::State& state) {
  static Vault vault;
  const stdfs::path file = vault.root / "clips/long.mp4";
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    // Allocating and zeroing the buffer happens in every round and is part of the measured floor.
    std::string bytes(4'194'304, '\0');
    std::size_t done = 0;
    // pread may return less than asked, so both the target and the file offset move on by what is
    // done. The offset starts at 4 MiB, the same bytes as the range request.
    while (done < bytes.size()) {
      ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(4'194'304 + done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * 4'194'304);
}
BENCHMARK(BM_Pread4MiB)->Unit(benchmark::kMicrosecond);

constexpr int kVaultNotes = 5000;
constexpr int kVaultFolders = 50;

// 5,000 notes of about 1 KB in 50 folders, each note with three other files beside it (an image, a PDF, a
// canvas): 20,000 files. The temporary folder must be on a disk (not tmpfs) for the fsync to count.
struct NotesVault {
  // As in Vault, root and grants depend on base being initialized first.
  stdfs::path base = temp_folder("zarp-bench-notes-vault");
  stdfs::path root = base / "Vault";
  obsidian_vault::VaultGrantStore grants{base / "grants.json"};
  NotesVault() {
    // The loop appends each note's number to this shared text, so no two notes have the same
    // content.
    const std::string body = std::string("# Title\n\n") + std::string(1000, 'n') + "\n- [ ] a task [[Other]]\n";
    for (int i = 0; i < kVaultNotes; ++i) {
      const stdfs::path folder = root / ("folder" + std::to_string(i % kVaultFolders));
      // The first 50 rounds meet each folder once, so creating it there is enough: note 49 creates
      // folder49, and note 50 goes into folder0, which already exists.
      if (i < kVaultFolders) stdfs::create_directories(folder);
      const std::string stem = "note " + std::to_string(i);
      // Note i lies in folder i % 50. The write benchmarks below name "folder0/note 0.md" and
      // "folder1/note 1.md" outright and depend on this layout.
      std::ofstream(folder / (stem + ".md"), std::ios::binary) << body << i;
      std::ofstream(folder / (stem + ".png"), std::ios::binary) << "png";
      std::ofstream(folder / (stem + ".pdf"), std::ios::binary) << "pdf";
      std::ofstream(folder / (stem + ".canvas"), std::ios::binary) << "{}";
    }
    if (!grants.add_vault_grant(root).ok()) std::abort();
  }
  ~NotesVault() {
    std::error_code ec;
    stdfs::remove_all(base, ec);
  }
};

// The list, read and write benchmarks share this one vault, built on first use. The writes replace
// existing notes under their own names, so the count of 5,000 that the reading benchmarks check
// stays true.
NotesVault& notes_vault() {
  static NotesVault vault;
  return vault;
}

// The two commands the vault's opening sends: the list, then the read of every listed note (content and hash).
void BM_VaultListRead5000(benchmark::State& state) {
  auto& vault = notes_vault();
  for (auto _ : state) {
    auto list = obsidian_vault::vault_list(vault.grants, vault.root.string());
    // The list's "path" values go straight into the read. Collecting them is timed too, as part of
    // going from one command to the other.
    std::vector<std::string> paths;
    for (const auto& entry : *list) paths.push_back(entry["path"].get<std::string>());
    auto read = obsidian_vault::vault_read(vault.grants, vault.root.string(), paths);
    // Both counts are checked, so a note dropped by either the list or the read marks the run as
    // failed instead of making it look faster.
    if (paths.size() != kVaultNotes || !read.ok() || read->size() != kVaultNotes) state.SkipWithError("unexpected");
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * kVaultNotes);
}
BENCHMARK(BM_VaultListRead5000)->Unit(benchmark::kMillisecond);

// Adds to the caller's counters while it descends. A folder that cannot be opened is passed over
// silently; the caller notices through the count of notes.
void read_markdown_below(const std::string& folder, std::size_t& notes, std::size_t& bytes) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Without this the recursion would enter the same folder again through "." and climb out of
    // the vault through "..".
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    // The type comes from the directory entry itself, which saves a stat for each file. This
    // relies on a file system that fills in d_type; entries of unknown type are not read.
    if (e->d_type == DT_DIR) {
      read_markdown_below(path, notes, bytes);
    } else if (e->d_type == DT_REG && name.ends_with(".md")) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      ::fstat(fd, &st);
      // The buffer takes its size from fstat, so a single read can hold the whole note of about 1
      // KB.
      std::string content(static_cast<std::size_t>(st.st_size), '\0');
      const ssize_t n = ::read(fd, content.data(), content.size());
      ::close(fd);
      if (n > 0) bytes += static_cast<std::size_t>(n);
      ++notes;
    }
  }
  ::closedir(dir);
}

// The floor: readdir through the folders, and open, fstat and read of each note.
void BM_ReaddirRead5000(benchmark::State& state) {
  auto& vault = notes_vault();
  for (auto _ : state) {
    std::size_t notes = 0, bytes = 0;
    read_markdown_below(vault.root.string(), notes, bytes);
    if (notes != kVaultNotes) state.SkipWithError("unexpected");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kVaultNotes);
}
BENCHMARK(BM_ReaddirRead5000)->Unit(benchmark::kMillisecond);

// One settled edit: the note replaced under its last known hash (checked against the file), flushed, renamed in.
void BM_VaultNoteWrite(benchmark::State& state) {
  auto& vault = notes_vault();
  const std::string path = "folder0/note 0.md";
  // The hash is read from the file and not computed from the setup's text, because an earlier call
  // of this function may already have rewritten the note.
  std::string hash = (*obsidian_vault::vault_read(vault.grants, vault.root.string(), {path}))[0]["hash"];
  std::uint64_t round = 0;
  for (auto _ : state) {
    // The counter gives each round new content, so no write within the loop repeats the one before
    // it.
    const std::string content = "# Title\n\n" + std::string(1000, 'w') + std::to_string(++round);
    auto written = obsidian_vault::vault_write(vault.grants, vault.root.string(), path, content, hash);
    // Two things are checked: that the call succeeded, and that its status is "written", since a
    // successful call can carry a status of its own.
    if (!written.ok() || (*written)["status"] != "written") {
      state.SkipWithError("write failed");
      break;
    }
    // The next round must present the hash of what was just written; the old one would no longer
    // match the file.
    hash = (*written)["hash"].get<std::string>();
  }
}
BENCHMARK(BM_VaultNoteWrite)->Unit(benchmark::kMicrosecond);

// The floor: write a temporary file, fsync it and rename it over the note.
void BM_WriteFsyncRename(benchmark::State& state) {
  auto& vault = notes_vault();
  const stdfs::path note = vault.root / "folder1/note 1.md";
  // The temporary file lies in the note's own folder, so the rename stays within one file system
  // and replaces the note in one step.
  const stdfs::path temp = vault.root / "folder1/.note 1.md.tmp";
  std::uint64_t round = 0;
  for (auto _ : state) {
    const std::string content = "# Title\n\n" + std::string(1000, 'w') + std::to_string(++round);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The order matters: the content is flushed before the rename gives it the note's name, so the
    // name does not point to data that has yet to reach the disk. A short write counts as failure,
    // and each step runs only if the one before it succeeded.
    const bool done = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                      ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(temp.c_str(), note.c_str()) == 0;
    if (!done) {
      state.SkipWithError("write failed");
      break;
    }
  }
}
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMicrosecond);

// 2,000 notes of a few styled lines each in one folder.
struct NotesStore {
  // The database lies in one folder and the scratch folder for the reader's private copy beside
  // it, both under base, so removing base clears away everything.
  stdfs::path base = temp_folder("zarp-bench-notes");
  stdfs::path folder = base / "group.com.apple.notes";
  stdfs::path scratch = base / "scratch";
  NotesStore() {
    stdfs::create_directories(folder);
    stdfs::create_directories(scratch);
    auto db = db::sqlite::Connection::open(folder / "NoteStore.sqlite").value();
    // Z_PRIMARYKEY ties the entity names to the numbers used in Z_ENT: the notes inserted below
    // carry 9, the folder row 14. The folder gets key 1, which is the value each note has in
    // ZFOLDER.
    if (!db.execute_batch("PRAGMA journal_mode=WAL;"
                          "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR);"
                          "INSERT INTO Z_PRIMARYKEY VALUES (9, 'ICNote'), (14, 'ICFolder');"
                          "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER,"
                          " ZIDENTIFIER VARCHAR, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR, ZFOLDER INTEGER, ZOWNER INTEGER,"
                          " ZCREATIONDATE1 TIMESTAMP, ZMODIFICATIONDATE1 TIMESTAMP, ZMARKEDFORDELETION INTEGER,"
                          " ZISPASSWORDPROTECTED INTEGER);"
                          "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, ZNOTE INTEGER, ZDATA BLOB);"
                          "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZTITLE2) VALUES (1, 14, 'Notes');")
             .ok())
      std::abort();
    // One transaction spans all 4,000 inserts; without it each statement would be committed
    // separately and the setup would take far longer.
    auto tx = db.begin().value();
    const std::string text = "Title\nFirst line with bold words\n- item one\n- item two\nclosing paragraph\n";
    using apple_notes::testing::RunSpec;
    // The run lengths cover the text exactly: 6 for "Title" and its newline, 16 for "First line
    // with ", 11 for "bold words", 22 for the two items and 18 for the closing line, 73 in all.
    // Changing the text means changing these lengths too.
    const std::string body = apple_notes::testing::note_body(
        text, {RunSpec{.length = 6, .style = 0}, RunSpec{.length = 16}, RunSpec{.length = 11, .emphasis = 1},
               RunSpec{.length = 22, .style = 100}, RunSpec{.length = 18}});
    for (int i = 0; i < kNotes; ++i) {
      // Note keys start at 100, clear of the folder's key 1, and end at 2099.
      const int pk = 100 + i;
      // The body is inserted only if the note's row was stored, and it points back to that row
      // through ZNOTE. Parameter ?3 is bound once and fills both dates.
      const bool stored =
          db.execute(
                "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZIDENTIFIER, ZTITLE1, ZFOLDER, ZCREATIONDATE1,"
                " ZMODIFICATIONDATE1) VALUES (?1, 9, ?2, 'Title', 1, ?3, ?3)",
                {std::int64_t{pk}, "NOTE-" + std::to_string(i), static_cast<double>(i)})
              .ok() &&
          db.execute("INSERT INTO ZICNOTEDATA (ZNOTE, ZDATA) VALUES (?1, ?2)",
                     {std::int64_t{pk}, db::sqlite::Blob(body.begin(), body.end())})
              .ok();
      if (!stored) std::abort();
    }
    if (!tx.commit().ok()) std::abort();
  }
  ~NotesStore() {
    std::error_code ec;
    stdfs::remove_all(base, ec);
  }
};

// Both Apple Notes benchmarks read this one store, so they work on the same bodies.
NotesStore& notes_store() {
  static NotesStore store;
  return store;
}

// The whole command's work: the private copy, the open, the query and every body to Markdown.
void BM_AppleNotesRead2000(benchmark::State& state) {
  auto& store = notes_store();
  const apple_notes::Labels labels{"Table", "Drawing", "Attachment"};
  for (auto _ : state) {
    auto db = apple_notes::NotesDatabase::open(store.folder, store.scratch);
    auto read = apple_notes::read_notes(**db, {1}, labels, apple_notes::ImageConverter{});
    // Requires all 2,000 notes in the result, so a partial read is not reported as a fast one.
    if (!read.ok() || (*read)["notes"].size() != kNotes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_AppleNotesRead2000)->Unit(benchmark::kMillisecond);

// The floor: one SELECT of the bodies on the database in place, each inflated.
void BM_SelectAndInflate2000(benchmark::State& state) {
  auto& store = notes_store();
  for (auto _ : state) {
    db::sqlite::OpenOptions options;
    options.read_only = true;
    // The database is opened anew in each round, because the full read it is compared with pays
    // for an open each time as well.
    auto db = db::sqlite::Connection::open(store.folder / "NoteStore.sqlite", options).value();
    auto rows = db.query_all("SELECT ZDATA FROM ZICNOTEDATA").value();
    std::size_t total = 0;
    for (const auto& row : rows) {
      const auto& blob = std::get<db::sqlite::Blob>(row.columns[0]);
      // Adding up the inflated sizes gives the work a result that DoNotOptimize can keep alive.
      total += apple_notes::gunzip_note_data(std::string(blob.begin(), blob.end()))->size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SelectAndInflate2000)->Unit(benchmark::kMillisecond);

}  // namespace
