/*
 * Reads the installation identifier from its file, or creates it when the file is missing. A mutex
 * orders the threads of one process, and the hard link that gives the file its final name settles
 * races between processes. Other read failures, invalid content included, are returned without
 * writing anything.
 */
#include "zarp/cloud_account/installation_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "zarp/base/ascii.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::cloud_account {

namespace fs = std::filesystem;

namespace {

// Far more than an identifier and white space; a larger file is damaged.
constexpr size_t kMaxFileBytes = 4096;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes a new identifier beside `file` and links it in under the final
// name, which fails when another writer's file is already there.
Result<std::string> create_identity(const fs::path& folder, const fs::path& file) {
  int err = 0;
  if (!ensure_private_dir(folder, &err).ok()) return fail(os_error_text(err));
  const std::string id = ZARP_TRY(random_uuid_v4());
  fs::path temp;
  int fd = -1;
  // A temporary name that is already taken is tried again with fresh random bytes, up to eight
  // times; other open errors end the attempt at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder / (".tmp" + to_hex(ZARP_TRY(random_bytes(3))));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  if (fd < 0) return fail(os_error_text(EEXIST));
  // The content is flushed before the link, so the final name does not appear ahead of its data.
  const bool written = write_all(fd, id + "\n") && ::fsync(fd) == 0;
  // Kept now because close and unlink may overwrite errno.
  err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  }
  // Unlike rename, link does not replace an existing file, so an identifier already in use
  // elsewhere cannot be lost.
  const int linked = ::link(temp.c_str(), file.c_str());
  err = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return id;
  // Another process finished first, so its identifier is answered and the new one is dropped.
  if (err == EEXIST) return read_installation_id(file);
  return fail(os_error_text(err));
}

}  // namespace

bool valid_installation_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (i == 14) {
      if (c != '4') return false;
    } else if (i == 19) {
      if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
    } else if (!hex_digit(c)) {
      return false;
    }
  }
  return true;
}

Result<std::string> read_installation_id(const fs::path& file) {
  auto text = ZARP_TRY(read_file_if_exists(file, kMaxFileBytes));
  if (!text) return fail(kinds::kIdentityMissing, os_error_text(ENOENT));
  const std::string_view trimmed = ascii_trim(*text);
  if (!valid_installation_id(trimmed)) return fail(errors::kInvalidIdentity);
  return std::string(trimmed);
}

Result<std::string> load_or_create_installation_id(const fs::path& folder) {
  static std::mutex identity_mutex;
  std::lock_guard lock(identity_mutex);
  const fs::path file = folder / kIdentityFile;
  auto existing = read_installation_id(file);
  // Only a missing file leads on to creation.
  if (existing.ok() || !existing.is(kinds::kIdentityMissing)) return existing;
  return create_identity(folder, file);
}

}  // namespace zarp::cloud_account
