/*
 * Finds the newest value of one key in a LevelDB folder by reading its files directly, without
 * opening the database, and decodes Chromium local storage strings. levelDBLookup passes each log
 * and table file to a scanner, and the scanners offer what they find to one shared candidate,
 * where the highest sequence number wins, so the order of files does not matter. Lengths and
 * offsets are checked against the bytes at hand before use, and malformed input ends a scan or
 * skips an entry instead of raising an error. localStorageKey builds the key to look for, and
 * decodeLocalStorageString turns the stored bytes into UTF-8.
 */
#include "agents/desktop/local_storage.h"

#include <snappy.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "shared/foreign_file.h"

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::native_island {

using zarp::calendar::append_utf8;

namespace {

// A log is cut into blocks of this size. Each record in it has a 7 byte header: checksum in 4,
// length in 2, type in 1.
constexpr std::size_t kLogBlock = 32768;
constexpr std::size_t kLogHeader = 7;

// The caller makes sure that at + width lies inside the bytes and that width is at most 8. The
// bytes 34 12 give 0x1234; the unsigned cast keeps bytes from 0x80 up from spreading their sign.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// A LEB128 varint of at most 9 bytes that ends inside `bytes`.
std::optional<std::uint64_t> varint(std::string_view bytes, std::size_t& at) {
  std::uint64_t value = 0;
  // Nine groups of 7 bits make 63, so the shift stays below the width of the value; a longer
  // varint is refused.
  for (int i = 0; i < 9; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    // The low group comes first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

void offer(std::optional<LevelDBCandidate>& best, LevelDBCandidate candidate) {
  // A candidate without a value is a deletion and competes like any other, so a newer deletion
  // hides an older value. On equal sequences the first one offered stays.
  if (!best || candidate.sequence > best->sequence) best = std::move(candidate);
}

// One write batch: sequence, count, then tagged records.
void scanBatch(std::string_view batch, std::string_view key, std::optional<LevelDBCandidate>& best) {
  // 8 bytes of sequence and 4 of count come before the records.
  if (batch.size() < 12) return;
  const std::uint64_t first = littleEndian(batch, 0, 8);
  const std::uint64_t count = littleEndian(batch, 8, 4);
  std::size_t at = 12;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The position never passes the end, so the subtraction cannot wrap. A count larger than the
    // records present ends here.
    if (batch.size() - at < 2) return;
    const auto tag = static_cast<unsigned char>(batch[at++]);
    const auto keyLength = varint(batch, at);
    if (!keyLength || *keyLength > batch.size() - at) return;
    const std::string_view recordKey = batch.substr(at, *keyLength);
    at += *keyLength;
    std::optional<std::string> value;
    // Only tag 1 is followed by a value; any other tag is read as a key alone and offered as a
    // deletion.
    if (tag == 1) {
      const auto valueLength = varint(batch, at);
      if (!valueLength || *valueLength > batch.size() - at) return;
      value = std::string(batch.substr(at, *valueLength));
      at += *valueLength;
    }
    // Records take consecutive sequence numbers: in a batch that starts at 100, the third has 102.
    if (recordKey == key) offer(best, {first + i, std::move(value)});
  }
}

// The data part of a block at (offset, size), decompressed; nothing when it
// lies outside the file, is larger than a block may be, or does not decode.
// The compression type byte after the block must exist; its checksum is
// not looked at.
std::optional<std::string> readBlock(const ForeignFile& file, std::uint64_t offset, std::uint64_t size,
                                     std::chrono::steady_clock::time_point deadline) {
  const auto length = static_cast<std::uint64_t>(file.size());
  // The offset is tested first so that length - offset cannot wrap. Using >= for the size leaves
  // room for the type byte: at offset 90 in a file of 100 bytes, the largest size is 9.
  if (offset >= length || size >= length - offset || size > kSnappyOutputLimit) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  // Block and type byte come in one read, and a short read is refused below.
  std::string raw = file.read(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(size) + 1, left);
  if (raw.size() != size + 1) return std::nullopt;
  const auto type = static_cast<unsigned char>(raw.back());
  raw.pop_back();
  if (type == 0) return raw;
  if (type == 1) return snappyDecompress(raw);
  return std::nullopt;
}

// Each entry of a block, prefix-compressed keys made whole, until the data
// part ends or an entry does not fit; the restart points are not used.
template <typename Visit>
void forEachEntry(std::string_view block, Visit visit) {
  if (block.size() < 4) return;
  // The block ends in a list of 4 byte restart points and their count. A block of 20 bytes with
  // one restart point has 20 - 4 - 4 = 12 bytes of entries.
  const std::uint64_t restarts = littleEndian(block, block.size() - 4, 4);
  if (restarts > (block.size() - 4) / 4) return;
  const std::string_view data = block.substr(0, block.size() - 4 - 4 * restarts);
  std::string key;
  std::size_t at = 0;
  while (at < data.size()) {
    const auto shared = varint(data, at);
    // Each varint is read only if the one before it was, so testing valueLength below covers all
    // three.
    const auto unshared = shared ? varint(data, at) : std::nullopt;
    const auto valueLength = unshared ? varint(data, at) : std::nullopt;
    if (!valueLength || *shared > key.size() || *unshared > data.size() - at) return;
    // Keeps the shared start of the previous key: after "apple", shared 4 and the new bytes "y"
    // give "apply". The buffer is reused, so the key a visit receives is valid only during that
    // call.
    key.resize(*shared);
    key.append(data.substr(at, *unshared));
    at += *unshared;
    if (*valueLength > data.size() - at) return;
    visit(std::string_view(key), data.substr(at, *valueLength));
    at += *valueLength;
  }
}

// A block handle: offset and size varints.
std::optional<std::pair<std::uint64_t, std::uint64_t>> blockHandle(std::string_view bytes, std::size_t& at) {
  const auto offset = varint(bytes, at);
  const auto size = offset ? varint(bytes, at) : std::nullopt;
  if (!size) return std::nullopt;
  return std::pair{*offset, *size};
}

}  // namespace

std::string localStorageKey(std::string_view origin, std::string_view name) {
  std::string key = "_";
  key += origin;
  key += std::string_view("\x00\x01", 2);
  key += name;
  return key;
}

void scanLevelDBLog(std::string_view file, std::string_view key, std::optional<LevelDBCandidate>& best) {
  std::string pending;
  std::size_t p = 0;
  // The size is tested first, as the subtraction would wrap for a file shorter than a header.
  while (file.size() >= kLogHeader && p <= file.size() - kLogHeader) {
    // Fewer than 7 bytes left in a block cannot hold a header: position 32761 still can, while
    // 32762 moves on to 32768.
    if (p % kLogBlock >= kLogBlock - kLogHeader + 1) {  // the block's trailer filler
      p += kLogBlock - p % kLogBlock;
      continue;
    }
    const std::size_t length = littleEndian(file, p + 4, 2);
    const auto type = static_cast<unsigned char>(file[p + 6]);
    // A record that runs past the end stops the scan; what was found before it stays in best.
    if (length > file.size() - p - kLogHeader) return;
    const std::string_view data = file.substr(p + kLogHeader, length);
    // Type 1 is a whole batch; 2, 3 and 4 are the first, middle and last pieces of one split
    // across records. A new first piece replaces any unfinished one.
    switch (type) {
      case 1: scanBatch(data, key, best); break;
      case 2: pending.assign(data); break;
      case 3: pending.append(data); break;
      case 4:
        pending.append(data);
        scanBatch(pending, key, best);
        pending.clear();
        break;
      default: break;
    }
    p += kLogHeader + length;
  }
}

namespace {

std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline) {
  // Never negative, so a passed deadline becomes a wait of zero.
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

void scanTableUntil(const std::string& path, std::string_view key, std::optional<LevelDBCandidate>& best,
                    std::chrono::steady_clock::time_point deadline) {
  const std::optional<ForeignFile> file = ForeignFile::open(path);
  if (!file || file->size() < 48) return;
  // The footer is the last 48 bytes and starts with the handles of the metaindex and the index.
  const std::string footer = file->read(file->size() - 48, 48);
  if (footer.size() != 48) return;
  std::size_t at = 0;
  if (!blockHandle(footer, at) || at > 9) return;  // the metaindex handle, not used
  const auto index = blockHandle(footer, at);
  if (!index) return;
  const std::optional<std::string> indexBlock = readBlock(*file, index->first, index->second, deadline);
  if (!indexBlock) return;
  // Every data block the index names, in its order; the index keys are not
  // used. Each block is read and decompressed on its own, so no more than
  // one block's bytes (at most the decompression limit) are held at once.
  forEachEntry(*indexBlock, [&](std::string_view, std::string_view value) {
    std::size_t cursor = 0;
    const auto handle = blockHandle(value, cursor);
    // Leaves only this entry, so an unreadable data block does not keep the later ones from being
    // scanned.
    if (!handle) return;
    const std::optional<std::string> data = readBlock(*file, handle->first, handle->second, deadline);
    if (!data) return;
    forEachEntry(*data, [&](std::string_view entryKey, std::string_view entryValue) {
      // A stored key is the user's key plus 8 bytes. Comparing the size as well keeps a longer key
      // with the same start from matching.
      if (entryKey.size() != key.size() + 8 || entryKey.substr(0, key.size()) != key) return;
      // The low byte is the type and the rest the sequence: 0x501 is sequence 5 with type 1, a
      // value. Other types are offered as a deletion.
      const std::uint64_t packed = littleEndian(entryKey, key.size(), 8);
      const bool isValue = (packed & 0xFF) == 1;
      offer(best, {packed >> 8, isValue ? std::optional<std::string>(entryValue) : std::nullopt});
    });
  });
}

}  // namespace

void scanLevelDBTable(const std::string& path, std::string_view key, std::optional<LevelDBCandidate>& best) {
  // A single table gets the full time-out, while levelDBLookup shares one deadline among its
  // files.
  scanTableUntil(path, key, best, std::chrono::steady_clock::now() + kForeignReadTimeout);
}

std::optional<std::string> levelDBLookup(const std::string& folder, std::string_view key) {
  std::optional<LevelDBCandidate> best;
  std::error_code error;
  // One time-out for the whole folder: a lookup cut short answers nothing
  // rather than a value a later file might have replaced.
  const auto deadline = std::chrono::steady_clock::now() + kForeignReadTimeout;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    const std::string name = entry->path().filename().string();
    const std::string path = entry->path().string();
    if (name.ends_with(".log")) {
      if (const auto bytes = readForeignFile(path, kLocalStorageFileLimit, timeLeft(deadline)))
        scanLevelDBLog(*bytes, key, best);
    } else if (name.ends_with(".ldb")) {
      scanTableUntil(path, key, best, deadline);
    }
  }
  // Checked again because the last file may have used up the time, and its scan would then be
  // incomplete.
  if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  if (!best) return std::nullopt;
  // Empty when the newest record is a deletion, so a deleted key answers the same as an absent
  // one.
  return best->value;
}

// The first byte names the encoding, 1 for Latin-1 and 0 for UTF-16LE; any other gives nothing. A
// value with no bytes at all is refused, while a lone encoding byte decodes to an empty string.
std::optional<std::string> decodeLocalStorageString(std::string_view value) {
  if (value.empty()) return std::nullopt;
  const std::string_view rest = value.substr(1);
  std::string out;
  if (value[0] == 1) {  // Latin-1
    // Latin-1 bytes equal their code points, so E9 becomes U+00E9. The unsigned cast keeps such
    // bytes from turning negative.
    for (const char c : rest) append_utf8(out, static_cast<unsigned char>(c));
    return out;
  }
  if (value[0] != 0 || rest.size() % 2 != 0) return std::nullopt;
  // UTF-16LE; a lone surrogate does not decode.
  for (std::size_t i = 0; i < rest.size(); i += 2) {
    const auto unit = static_cast<std::uint32_t>(littleEndian(rest, i, 2));
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 4 > rest.size()) return std::nullopt;
      const auto low = static_cast<std::uint32_t>(littleEndian(rest, i + 2, 2));
      if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step below then skips the second half.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      return std::nullopt;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::optional<std::string> snappyDecompress(std::string_view block) {
  std::size_t length = 0;
  // The block states its own decompressed length; testing it before decompressing keeps a small
  // block from asking for a huge buffer.
  if (!snappy::GetUncompressedLength(block.data(), block.size(), &length) || length > kSnappyOutputLimit)
    return std::nullopt;
  if (!snappy::IsValidCompressedBuffer(block.data(), block.size())) return std::nullopt;
  std::string out;
  if (!snappy::Uncompress(block.data(), block.size(), &out) || out.size() != length) return std::nullopt;
  return out;
}

}  // namespace zarp::native_island
