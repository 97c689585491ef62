#include "zarp/agent/folders/private_files.h"

#include <errno.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::agent::folders {

namespace fs = std::filesystem;

namespace {
// The agents' own small state files; anything bigger is not one of them.
constexpr size_t kCopyLimit = 16 * 1024 * 1024;
}  // namespace

Status write_private_file(const fs::path& path, std::string_view bytes) {
  if (!write_file_atomic(path, bytes, 0600).ok()) return fail(std::string(errors::kWriteFailed));
  return ok();
}

std::optional<fs::path> cursor_sessions_dir(const std::function<Result<fs::path>()>& data_folder) {
  Result<fs::path> data = data_folder();
  if (!data.ok()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*data, ec);
  if (ec) return std::nullopt;
  // Agents write inside "cursor": a link planted there is refused, and the
  // modes go to the folders that were checked, never through a name.
  if (!private_dir_beneath(*data, fs::path("cursor") / kSessionsLinkName).ok()) return std::nullopt;
  return *data / "cursor" / kSessionsLinkName;
}

Status cursor_sessions_link(const fs::path& config_dir, const fs::path& sessions_dir) {
  fs::path link = config_dir / kSessionsLinkName;
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) {
    int err = errno;
    if (err != ENOENT) return fail(os_error_text(err));
    if (::symlink(sessions_dir.c_str(), link.c_str()) != 0) return fail(os_error_text(errno));
    return ok();
  }
  fs::path target(std::string(buffer.data(), static_cast<size_t>(n)));
  // Equal byte for byte, or component by component ("a//b" and "a/b").
  if (target.native() == sessions_dir.native() || target == sessions_dir) return ok();
  return fail(kinds::kSessionsLinkTaken, std::string(errors::kSessionsLinkTaken));
}

Status private_copy(const fs::path& source_base, const fs::path& source, const fs::path& destination) {
  std::string bytes = ZARP_TRY(read_file_beneath(source_base, source, kCopyLimit));
  return write_file_atomic(destination, bytes, 0600);
}

}  // namespace zarp::agent::folders
