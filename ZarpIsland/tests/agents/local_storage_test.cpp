// The Local Storage reader over real LevelDB folders that LevelDB itself
// writes here (values in the write-ahead log, in Snappy-compressed tables,
// rewritten and deleted later, a record across two log blocks), over
// truncated and corrupted copies of them, and Snappy blocks the Snappy
// library made.
#include <gtest/gtest.h>

#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <snappy.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "agents/desktop/local_storage.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;

const std::string kOrigin = "https://claude.ai";

std::string utf16Value(std::u16string_view text) {
  std::string out(1, '\0');
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A database folder written by LevelDB; `compact` moves everything into tables.
class Folder {
 public:
  explicit Folder(const std::string& path) : path_(path) {}
  void write(const std::function<void(leveldb::DB&)>& change, bool compact = false) {
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB* raw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(options, path_, &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    change(*db);
    if (compact) db->CompactRange(nullptr, nullptr);
  }
  int count(const char* suffix) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(path_)) n += entry.path().filename().string().ends_with(suffix);
    return n;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(LocalStorage, KeysAndStoredStrings) {
  EXPECT_EQ(localStorageKey("https://claude.ai", "seen"), std::string("_https://claude.ai\0\1seen", 24));
  EXPECT_EQ(decodeLocalStorageString(utf16Value(u"Grüße 🐟")), "Grüße 🐟");
  EXPECT_EQ(decodeLocalStorageString(std::string("\x01G\xfc\xdf", 4)), "Güß");
  EXPECT_EQ(decodeLocalStorageString(std::string("\x00h\x00i", 4)), std::nullopt);    // odd UTF-16 bytes
  EXPECT_EQ(decodeLocalStorageString(std::string("\x00\x00\xd8", 3)), std::nullopt);  // a lone surrogate
  EXPECT_EQ(decodeLocalStorageString(""), std::nullopt);
  EXPECT_EQ(decodeLocalStorageString("\x02x"), std::nullopt);
}

TEST(LocalStorage, NewestRecordWinsAcrossLogsAndTables) {
  QTemporaryDir dir;
  Folder folder(dir.filePath("ls").toStdString());
  const std::string key = localStorageKey(kOrigin, "state");
  const std::string longer = localStorageKey(kOrigin, "state-old");
  // In a table (Snappy-compressed), with a longer key beside it.
  folder.write(
      [&](leveldb::DB& db) {
        db.Put({}, key, utf16Value(u"first"));
        db.Put({}, longer, utf16Value(u"other"));
      },
      true);
  EXPECT_GE(folder.count(".ldb"), 1);
  EXPECT_EQ(decodeLocalStorageString(levelDBLookup(folder.path(), key).value_or("")), "first");
  EXPECT_EQ(levelDBLookup(folder.path(), localStorageKey(kOrigin, "stat")), std::nullopt);  // a prefix
  // Rewritten later: the log's value.
  folder.write([&](leveldb::DB& db) { db.Put({}, key, utf16Value(u"second")); });
  EXPECT_EQ(decodeLocalStorageString(levelDBLookup(folder.path(), key).value_or("")), "second");
  EXPECT_EQ(decodeLocalStorageString(levelDBLookup(folder.path(), longer).value_or("")), "other");
  // Deleted in a batch later, then compacted away into tables: nothing.
  folder.write([&](leveldb::DB& db) {
    leveldb::WriteBatch batch;
    batch.Put("unrelated", "x");
    batch.Delete(key);
    db.Write({}, &batch);
  });
  EXPECT_EQ(levelDBLookup(folder.path(), key), std::nullopt);
  folder.write([](leveldb::DB&) {}, true);
  EXPECT_EQ(levelDBLookup(folder.path(), key), std::nullopt);
  EXPECT_EQ(decodeLocalStorageString(levelDBLookup(folder.path(), longer).value_or("")), "other");
  EXPECT_EQ(levelDBLookup(dir.filePath("missing").toStdString(), key), std::nullopt);
}

TEST(LocalStorage, ARecordAcrossLogBlocksAndDamagedCopies) {
  QTemporaryDir dir;
  Folder folder(dir.filePath("ls").toStdString());
  const std::string key = localStorageKey(kOrigin, "big");
  const std::string big = "\x01" + std::string(70000, 'b');  // three log blocks
  folder.write([&](leveldb::DB& db) {
    db.Put({}, "small", "s");
    db.Put({}, key, big);
  });
  ASSERT_EQ(folder.count(".log"), 1);
  EXPECT_EQ(levelDBLookup(folder.path(), key), big);

  // The log cut short: the long record is lost, the earlier one still counts.
  fs::path log;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    if (entry.path().extension() == ".log") log = entry.path();
  std::optional<LevelDBCandidate> best;
  std::string bytes;
  {
    std::ifstream in(log, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  scanLevelDBLog(std::string_view(bytes).substr(0, 40000), key, best);
  EXPECT_FALSE(best.has_value());
  scanLevelDBLog(std::string_view(bytes).substr(0, 40000), "small", best);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->value, "s");
  // Every cut and a flipped byte at every place of the first block: no crash.
  for (std::size_t cut = 0; cut < 200; ++cut) {
    std::optional<LevelDBCandidate> any;
    scanLevelDBLog(std::string_view(bytes).substr(0, cut), key, any);
    std::string flipped = bytes.substr(0, 300);
    flipped[cut] = static_cast<char>(flipped[cut] ^ 0xFF);
    scanLevelDBLog(flipped, key, any);
  }

  // A table truncated or corrupted: nothing, no crash.
  folder.write([](leveldb::DB&) {}, true);
  ASSERT_GE(folder.count(".ldb"), 1);
  EXPECT_EQ(levelDBLookup(folder.path(), key), big);
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() != ".ldb") continue;
    std::string table;
    {
      std::ifstream in(entry.path(), std::ios::binary);
      table.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t at : {std::size_t(0), table.size() / 2, table.size() - 30, table.size() - 5}) {
      std::string broken = table;
      broken[at] = static_cast<char>(broken[at] ^ 0x5A);
      const fs::path copy = fs::path(dir.path().toStdString()) / "broken.ldb";
      std::ofstream(copy, std::ios::binary | std::ios::trunc) << broken;
      std::optional<LevelDBCandidate> any;
      scanLevelDBTable(copy.string(), key, any);
      std::ofstream(copy, std::ios::binary | std::ios::trunc) << table.substr(0, at);
      scanLevelDBTable(copy.string(), key, any);
    }
  }
}

// A varint as LevelDB writes it.
std::string varint(std::uint64_t value) {
  std::string out;
  do {
    out += static_cast<char>((value & 0x7F) | (value >= 0x80 ? 0x80 : 0));
    value >>= 7;
  } while (value != 0);
  return out;
}

std::string fixed32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

// One block of whole (unshared) entries with a single restart point.
std::string block(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& [key, value] : entries) out += varint(0) + varint(key.size()) + varint(value.size()) + key + value;
  return out + fixed32(0) + fixed32(1);
}

// A table file of one data block, stored as `type` (0 plain, 1 Snappy),
// laid out as LevelDB lays out its tables: block, type byte and checksum
// (not checked by readers that skip verification), index, footer.
std::string tableOf(const std::string& data, char type, const std::string& lastKey) {
  std::string file = data + type + fixed32(0);
  const std::string index = block({{lastKey, varint(0) + varint(data.size())}});
  const std::uint64_t indexAt = file.size();
  file += index + '\0' + fixed32(0);
  std::string footer = varint(indexAt) + varint(0) + varint(indexAt) + varint(index.size());
  footer.resize(40, '\0');
  footer += std::string("\x57\xfb\x80\x8b\x24\x75\x47\xdb", 8);
  return file + footer;
}

long long peakResident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// The Claude app's folder belongs to another program: a .log that is a FIFO
// nobody writes, a link to /dev/zero, 512 MB files as .log and .ldb, and a
// table whose one block claims more than the 64 MiB a block may hold. The
// lookup returns at once with the value of the folder's real files, holding
// no more than one capped read at a time.
TEST(LocalStorage, ForeignFilesAndOversizedBlocksInTheFolder) {
  QTemporaryDir dir;
  Folder folder(dir.filePath("ls").toStdString());
  const std::string key = localStorageKey(kOrigin, "state");
  folder.write([&](leveldb::DB& db) { db.Put({}, key, utf16Value(u"real")); });
  const fs::path base(folder.path());
  ASSERT_EQ(::mkfifo((base / "900001.log").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", base / "900002.log");
  fs::create_symlink("/dev/zero", base / "900003.ldb");
  for (const char* name : {"900004.log", "900005.ldb"}) {
    const int fd = ::open((base / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 512LL << 20), 0);
    ::close(fd);
  }
  // The key again with a far higher sequence, in a Snappy block that
  // decompresses to 64 MiB + 1 KiB: a reader without the cap would find it
  // (and hold the 64 MiB); this one skips the block.
  std::string internal = key;
  internal += static_cast<char>(1);  // a value
  internal += std::string("\xff\xff\xff\x00\x00\x00\x00", 7);
  const std::string oversized = block({{internal, std::string(kSnappyOutputLimit + 1024, 'z')}});
  std::string compressed;
  snappy::Compress(oversized.data(), oversized.size(), &compressed);
  std::ofstream(base / "900006.ldb", std::ios::binary) << tableOf(compressed, 1, internal);
  // And the same table with a block of plain size: read, so the layout is right.
  const fs::path plain = fs::path(dir.path().toStdString()) / "plain.ldb";
  std::ofstream(plain, std::ios::binary) << tableOf(block({{internal, "\x01small"}}), 0, internal);
  std::optional<LevelDBCandidate> best;
  scanLevelDBTable(plain.string(), key, best);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->value, "\x01small");

  const long long before = peakResident();
  EXPECT_EQ(decodeLocalStorageString(levelDBLookup(folder.path(), key).value_or("")), "real");
  EXPECT_LT(peakResident() - before, 200LL << 20) << "peak resident grew by " << (peakResident() - before);
}

TEST(LocalStorage, SnappyBlocks) {
  const std::string text = "Local Storage, Local Storage, Local Storage and a little more.";
  std::string block;
  snappy::Compress(text.data(), text.size(), &block);
  EXPECT_EQ(snappyDecompress(block), text);
  EXPECT_EQ(snappyDecompress(block.substr(0, block.size() - 3)), std::nullopt);
  EXPECT_EQ(snappyDecompress(""), std::nullopt);
  // Declared 64 MiB + 1 (varint 0x81 0x80 0x80 0x20): refused before anything is made.
  EXPECT_EQ(snappyDecompress(std::string("\x81\x80\x80\x20\x00", 5)), std::nullopt);
  // Exactly 64 MiB is allowed.
  const std::string zeros(kSnappyOutputLimit, '\0');
  std::string large;
  snappy::Compress(zeros.data(), zeros.size(), &large);
  const auto out = snappyDecompress(large);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->size(), kSnappyOutputLimit);
  // A copy whose offset reaches before the output: refused.
  EXPECT_EQ(snappyDecompress(std::string("\x08\x00\x61\x05\x05", 5)), std::nullopt);
}

}  // namespace
}  // namespace zarp::native_island
