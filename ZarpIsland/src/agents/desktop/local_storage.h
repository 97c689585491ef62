// One value of a Chromium-style Local Storage folder (a LevelDB database
// that another program keeps open), read from its files as they lie, by
// the published LevelDB formats: the write-ahead logs by their record and
// write-batch framing, the table files by footer, index and data blocks
// (the database is never opened, so no lock is taken and nothing is
// written or recovered), every length bounds-checked; Snappy through the
// Snappy library with its own validity check first and the output capped.
// Files are opened as foreign files (no link followed, regular files only,
// bounded in bytes and time): the folder belongs to another program. The
// newest record of the key wins; a deletion hides older values. Malformed
// pieces are skipped; nothing is reported. Any thread but the GUI's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::native_island {

// Decompressed blocks larger than this are refused.
inline constexpr std::size_t kSnappyOutputLimit = 67108864;
// The most of one log file that is read; the app's logs stay far below it.
inline constexpr std::int64_t kLocalStorageFileLimit = 67108864;

// "_" + origin + 0x00 0x01 + the name's UTF-8.
std::string localStorageKey(std::string_view origin, std::string_view name);
// The value of `key` in the folder's ".log" and ".ldb" files.
std::optional<std::string> levelDBLookup(const std::string& folder, std::string_view key);
// First byte 0: UTF-16LE follows; 1: Latin-1 follows; anything else none.
// The text as UTF-8.
std::optional<std::string> decodeLocalStorageString(std::string_view value);
// A raw Snappy block (no framing), at most kSnappyOutputLimit bytes out.
std::optional<std::string> snappyDecompress(std::string_view block);

// The pieces, for tests and the fuzz target: the best record of `key` in
// one log file's bytes, or in one table file (by its path).
struct LevelDBCandidate {
  unsigned long long sequence = 0;
  std::optional<std::string> value;  // none: a deletion
};
void scanLevelDBLog(std::string_view file, std::string_view key, std::optional<LevelDBCandidate>& best);
void scanLevelDBTable(const std::string& path, std::string_view key, std::optional<LevelDBCandidate>& best);

}  // namespace zarp::native_island
