/*
 * Copies the texts that a shard keeps in one value slot into a flat file, so that a text is found
 * by document id through a mapped file instead of the shard's tables. The writer lays down a
 * header, one fixed-size slot per id from the first to the last, then the texts end to end.
 * Opening checks that layout against the file's size and the shard's uuid, and a lookup then
 * returns a view into the mapping, good only while the store lives. Whatever the store can't
 * answer comes back as nullopt or a null store, which leaves the caller to the tables.
 */
#include "text_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>

#include "document_form.h"
#include "zarp/base/fs.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/text_stores.h"

namespace zarp::search_index::detail {

namespace {

constexpr std::string_view kMagic = "zarp-tx1";
// Stands in a slot's length field for an id without a stored text, so no real text may have this
// length.
constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
// Twelve bytes, offset then length, written one after the other without the padding a struct would
// have.
constexpr std::size_t kSlotBytes = sizeof(std::uint64_t) + sizeof(std::uint32_t);
constexpr std::size_t kMaxUuidBytes = 64;

// Values go out in the machine's own byte order, and get() reads them back the same way.
template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The uuid's length varies and slots are twelve bytes long, so a field may be unaligned: it is
// copied out, not read through a cast pointer.
template <typename T>
T get(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

std::filesystem::path store_path(const std::filesystem::path& shard_folder) {
  return shard_folder / std::string(kTextStoreFile);
}

}  // namespace

std::shared_ptr<const TextStore> TextStore::open(const std::filesystem::path& shard_folder,
                                                 const Xapian::Database& shard) {
  const int fd = ::open(store_path(shard_folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  // An empty file is turned away here because mmap refuses a length of zero.
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  void* mapped =
      sized ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mapped == MAP_FAILED) return nullptr;
  // The store owns the mapping from here on, so each early return below unmaps it through the
  // destructor.
  std::shared_ptr<TextStore> store(
      new TextStore(static_cast<const char*>(mapped), static_cast<std::size_t>(st.st_size)));

  // Every part must fit the file exactly: a file cut short or grown fails.
  const char* at = store->base_;
  std::size_t left = store->size_;
  const std::size_t fixed = kMagic.size() + 2 * sizeof(std::uint32_t) + sizeof(std::uint64_t) + sizeof(std::uint32_t);
  if (left < fixed || std::string_view(at, kMagic.size()) != kMagic) return nullptr;
  at += kMagic.size();
  store->first_id_ = get<std::uint32_t>(at);
  store->count_ = get<std::uint32_t>(at + 4);
  store->text_bytes_ = get<std::uint64_t>(at + 8);
  const auto uuid_bytes = get<std::uint32_t>(at + 16);
  at += 20;
  left -= fixed;
  if (uuid_bytes > kMaxUuidBytes || left < uuid_bytes || std::string_view(at, uuid_bytes) != shard.get_uuid())
    return nullptr;
  at += uuid_bytes;
  left -= uuid_bytes;
  // Document ids start at 1, and a first id of 0 is written only for a store without slots.
  if (store->first_id_ == 0 && store->count_ > 0) return nullptr;
  if (static_cast<std::uint64_t>(store->first_id_) + store->count_ > std::numeric_limits<Xapian::docid>::max() + 1ull)
    return nullptr;
  // Computed in 64 bits, so no 32-bit count can overflow it. With 3 slots and 100 bytes of text,
  // exactly 36 + 100 bytes must be left.
  const std::uint64_t slot_bytes = static_cast<std::uint64_t>(store->count_) * kSlotBytes;
  if (left < slot_bytes || left - slot_bytes != store->text_bytes_) return nullptr;
  store->slots_ = at;
  store->texts_ = at + slot_bytes;
  return store;
}

TextStore::~TextStore() { ::munmap(const_cast<char*>(base_), size_); }

std::optional<std::string_view> TextStore::text(Xapian::docid id) const {
  // The lower bound is tested first because the subtraction is unsigned. With first id 5 and count
  // 3, ids 5 to 7 pass.
  if (id < first_id_ || id - first_id_ >= count_) return std::nullopt;
  const char* slot = slots_ + static_cast<std::size_t>(id - first_id_) * kSlotBytes;
  // A damaged offset near the 64-bit limit would wrap if the length were added to it, so the check
  // below subtracts from the size instead.
  const auto offset = get<std::uint64_t>(slot);
  const auto length = get<std::uint32_t>(slot + sizeof(std::uint64_t));
  // A slot pointing outside the texts is damage: the caller reads the table.
  if (length == kAbsent || offset > text_bytes_ || length > text_bytes_ - offset) return std::nullopt;
  return std::string_view(texts_ + offset, length);
}

Status write_text_store(const std::filesystem::path& shard_folder, Xapian::Database& shard) {
  try {
    std::string texts;
    std::string slots;
    Xapian::docid first = 0;
    Xapian::docid next = 0;
    const auto end = shard.valuestream_end(kLoweredTextSlot);
    for (auto value = shard.valuestream_begin(kLoweredTextSlot); value != end; ++value) {
      const Xapian::docid id = value.get_docid();
      if (first == 0) first = next = id;
      // The stream skips ids that have no value, but a slot is found by position, so gaps are
      // filled: after id 5, id 8 first gets absent slots for 6 and 7.
      for (; next < id; ++next) {
        put<std::uint64_t>(slots, 0);
        put<std::uint32_t>(slots, kAbsent);
      }
      const std::string text = *value;
      if (text.size() >= kAbsent) {
        // Longer than a slot can say: left to the table.
        put<std::uint64_t>(slots, 0);
        put<std::uint32_t>(slots, kAbsent);
      } else {
        put<std::uint64_t>(slots, texts.size());
        put<std::uint32_t>(slots, static_cast<std::uint32_t>(text.size()));
        texts += text;
      }
      ++next;
    }
    const std::string uuid = shard.get_uuid();
    if (uuid.size() > kMaxUuidBytes) return fail(errors::prefixed("the shard's uuid is too long"));
    std::string file(kMagic);
    put<std::uint32_t>(file, first);
    // `next` is one past the last id written, so ids 5 to 8 give a count of 4.
    put<std::uint32_t>(file, first == 0 ? 0 : next - first);
    put<std::uint64_t>(file, texts.size());
    put<std::uint32_t>(file, static_cast<std::uint32_t>(uuid.size()));
    file += uuid;
    file += slots;
    // Assigning a new string gives the buffer back, which clear() need not do, before the texts
    // are appended.
    slots = std::string();
    file += texts;
    texts = std::string();
    return write_file_atomic(store_path(shard_folder), file);
  } catch (const Xapian::Error& e) {
    return engine_failure(e);
  }
}

// A store may lag behind its shard, since newer ids are read from the tables. With 800 documents
// it is stale once the last id is more than 100 past the store's.
bool text_store_stale(const std::filesystem::path& shard_folder, Xapian::Database& shard) {
  const Xapian::doccount documents = shard.get_doccount();
  if (documents == 0) return false;
  std::shared_ptr<const TextStore> store = TextStore::open(shard_folder, shard);
  if (!store || store->last_id() == 0) return true;
  const Xapian::docid last = shard.get_lastdocid();
  return last > store->last_id() && last - store->last_id() > documents / 8;
}

}  // namespace zarp::search_index::detail

namespace zarp::search_index {

bool text_stores_due(AccountIndex& index) {
  try {
    for (std::size_t shard = 0; shard < index.shards.size(); ++shard) {
      const std::filesystem::path folder = shard_folder(index.folder, shard);
      // Opened from disk, so it sees what was committed and not the changes still pending in a
      // writer.
      Xapian::Database committed(folder.string());
      if (detail::text_store_stale(folder, committed)) return true;
    }
  } catch (const Xapian::Error&) {
    // Left to the next commit or query, which report what they meet.
  }
  return false;
}

Status refresh_text_stores(AccountIndex& index) {
  bool written = false;
  for (std::size_t shard = 0; shard < index.shards.size(); ++shard) {
    const std::filesystem::path folder = shard_folder(index.folder, shard);
    try {
      Xapian::Database committed(folder.string());
      // Shards whose store is still good enough are passed over, so a call after a failure need
      // not write the finished ones again.
      if (!detail::text_store_stale(folder, committed)) continue;
      ZARP_TRY_STATUS(detail::write_text_store(folder, committed));
      written = true;
    } catch (const Xapian::Error& e) {
      return engine_failure(e);
    }
  }
  // New searchers map the new files.
  if (written) index.reader.reload();
  return ok();
}

}  // namespace zarp::search_index
