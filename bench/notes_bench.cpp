// Notes: a 4 MiB "vault-file" range against a plain pread of the same bytes,
// and apple_notes_read of 2,000 notes against one SELECT of the bodies with
// their inflation (the least any reader has to do).
#include <benchmark/benchmark.h>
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

namespace {

namespace stdfs = std::filesystem;
using namespace zarp;

constexpr std::size_t kVideoBytes = 40u << 20;
constexpr int kNotes = 2000;

stdfs::path temp_folder(const char* name) {
  std::string pattern = (stdfs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return stdfs::canonical(pattern);
}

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
  static Vault vault;
  const std::string path =
      percent_encode_unreserved(percent_encode_unreserved(vault.root.string()) + "/clips/long.mp4");
  for (auto _ : state) {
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
    std::string bytes(4'194'304, '\0');
    std::size_t done = 0;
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

// 2,000 notes of a few styled lines each in one folder.
struct NotesStore {
  stdfs::path base = temp_folder("zarp-bench-notes");
  stdfs::path folder = base / "group.com.apple.notes";
  stdfs::path scratch = base / "scratch";
  NotesStore() {
    stdfs::create_directories(folder);
    stdfs::create_directories(scratch);
    auto db = db::sqlite::Connection::open(folder / "NoteStore.sqlite").value();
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
    auto tx = db.begin().value();
    const std::string text = "Title\nFirst line with bold words\n- item one\n- item two\nclosing paragraph\n";
    using apple_notes::testing::RunSpec;
    const std::string body = apple_notes::testing::note_body(
        text, {RunSpec{.length = 6, .style = 0}, RunSpec{.length = 16}, RunSpec{.length = 11, .emphasis = 1},
               RunSpec{.length = 22, .style = 100}, RunSpec{.length = 18}});
    for (int i = 0; i < kNotes; ++i) {
      const int pk = 100 + i;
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
    auto db = db::sqlite::Connection::open(store.folder / "NoteStore.sqlite", options).value();
    auto rows = db.query_all("SELECT ZDATA FROM ZICNOTEDATA").value();
    std::size_t total = 0;
    for (const auto& row : rows) {
      const auto& blob = std::get<db::sqlite::Blob>(row.columns[0]);
      total += apple_notes::gunzip_note_data(std::string(blob.begin(), blob.end()))->size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SelectAndInflate2000)->Unit(benchmark::kMillisecond);

}  // namespace
