/*
 * Keeps pasted images as files in one private folder below the runtime directory. The folder is
 * opened first, each image then becomes a new file in it, and old files are swept out by age. The
 * name prefix set when storing is what the sweep looks for, so the two must stay in step.
 */
#include "zarp/island/paste_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::island {

Result<std::filesystem::path> open_paste_folder(const std::filesystem::path& runtime_dir) {
  std::filesystem::path folder = runtime_dir / kPasteFolderName;
  ZARP_TRY_STATUS(create_private_dir(folder));
  return folder;
}

Result<std::filesystem::path> store_pasted_image(const std::filesystem::path& folder, std::string_view bytes,
                                                 std::string_view extension, std::size_t index, std::int64_t unix_ns) {
  // A negative time counts as 0, so time -5 with index 1 and "gif" gives "paste-0-1.gif".
  std::filesystem::path path = folder / ("paste-" + std::to_string(unix_ns < 0 ? 0 : unix_ns) + "-" +
                                         std::to_string(index) + "." + std::string(extension));
  // O_EXCL refuses a name that already exists, a link included, so nothing is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  std::size_t written = 0;
  // One write may take fewer bytes than asked, so the loop goes on from what was written.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlink may change errno.
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return fail(os_error_text(err));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return path;
}

void remove_pastes_before(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // is_regular_file follows links, hence the separate link test.
    if (name.rfind("paste-", 0) != 0 || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    // On failure last_write_time returns the smallest time, which would look old, so ec is read
    // after it.
    if (entry.last_write_time(ec) < cutoff && !ec) ::unlink(entry.path().c_str());
  }
}

}  // namespace zarp::island
