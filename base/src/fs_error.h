// Failure texts that embed a path and the current errno.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "zarp/base/result.h"

namespace zarp {

std::string path_os_error(std::string_view pattern, const std::filesystem::path& path, int errnum);
std::string path_error(std::string_view pattern, const std::filesystem::path& path);

// Writes every byte to `fd` (retrying short writes and EINTR); a failure names `shown`.
Status write_all(int fd, std::string_view bytes, const std::filesystem::path& shown);

// A new file named `prefix` and 16 random hex digits in the folder of `path` (O_EXCL, never through a link),
// created with `mode` before the umask: its descriptor and path.
Result<std::pair<int, std::filesystem::path>> create_temp(const std::filesystem::path& path, const std::string& prefix,
                                                          mode_t mode);

// fsyncs a folder, so that a new or renamed entry in it survives a crash; a failure names `shown`.
Status sync_folder(const std::filesystem::path& dir, const std::filesystem::path& shown);

// Sets exactly `mode` (open() applied the umask), writes every byte, fsyncs and closes a new temporary file;
// the caller removes it on failure.
Status fill_temp(int fd, std::string_view bytes, mode_t mode, const std::filesystem::path& shown);

}  // namespace zarp
