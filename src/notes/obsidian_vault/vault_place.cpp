/*
 * Writes files so that a reader finds either the old content or the complete new one, and builds
 * the JSON replies for them. place_file fills a temporary and renames it into place; callers then
 * use sync_dir to flush the folder.
 */
#include "vault_place.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/obsidian_vault/vault_paths.h"

namespace zarp::obsidian_vault {

namespace {

// Leaves room for the additions: 1 + 100 + 6 + 8 + 4 makes at most 119 bytes, below the usual
// limit of 255 for a name.
constexpr std::size_t kTempNameBytes = 100;

std::string random_alnum(std::size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto bytes = random_bytes(count);
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += kAlphabet[static_cast<unsigned char>(bytes.ok() ? (*bytes)[i] : static_cast<char>(i)) % 62];
  return out;
}

}  // namespace

std::string cut_to_boundary(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // UTF-8 continuation bytes have the form 10xxxxxx. For "aé" (3 bytes) and a limit of 2, the byte
  // at 2 is one, so the end moves back to 1 and "a" remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

void sync_dir(int dir_fd) {
  // The folder is opened anew because `dir_fd` may be an O_PATH descriptor, which fsync does not
  // accept.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

Placed place_file(int dir_fd, const std::string& name, std::string_view content, mode_t mode, bool replace) {
  const std::string prefix = "." + cut_to_boundary(name, kTempNameBytes) + ".zarp-";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = prefix + random_alnum(8) + ".tmp";
    // O_EXCL makes sure the file is new. Only a name already in use leads to another attempt.
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Placed::failed;
  }
  if (fd < 0) return Placed::failed;
  std::size_t done = 0;
  bool good = true;
  while (good && done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop might never end.
    good = n > 0;
    if (good) done += static_cast<std::size_t>(n);
  }
  // The file stays at 0600 until it is complete. fchmod sets the mode exactly, without the umask.
  good = good && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // The close comes first in the expression so that it also runs after a failure.
  good = ::close(fd) == 0 && good;
  Placed placed = good ? Placed::written : Placed::failed;
  if (good) {
    if (replace) {
      if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) placed = Placed::failed;
    } else {
      Status moved = rename_no_replace(dir_fd, temp, dir_fd, name);
      if (!moved.ok()) placed = moved.is(fs_errors::kAlreadyExistsKind) ? Placed::exists : Placed::failed;
    }
  }
  if (placed != Placed::written) ::unlinkat(dir_fd, temp.c_str(), 0);
  return placed;
}

Json status_only(const char* status) { return Json{{"status", status}}; }

Json with_file(const char* status, const std::string& hash, const struct stat& st) {
  Json out = Json::object();
  out["status"] = status;
  out["hash"] = hash;
  out["size"] = static_cast<std::uint64_t>(st.st_size);
  out["modifiedMs"] = modified_ms(st.st_mtim);
  return out;
}

}  // namespace zarp::obsidian_vault
