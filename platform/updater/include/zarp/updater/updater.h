// Checking for, downloading, verifying and installing a new release of the
// program. Blocking calls: run them off the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/updater/manifest.h"
#include "zarp/updater/settings.h"

namespace zarp::updater {

inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxArchiveBytes = std::size_t{512} << 20;
inline constexpr std::size_t kMaxProgramBytes = std::size_t{1} << 30;
inline constexpr long kDefaultTimeoutMs = 30000;

struct RequestOptions {
  long timeout_ms = kDefaultTimeoutMs;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::size_t chunk_length)> on_chunk;
  std::function<void()> on_finish;  // after the whole archive arrived, before verification
};

// The release at the first endpoint that answers, when it is newer than the
// running version; nullopt for the same or an older one.
Result<std::optional<Release>> check_for_update(const Settings& settings, const RequestOptions& options);

// Downloads the release's archive, checks its signature against the
// configured key and decompresses it: the new program's bytes.
Result<std::string> download_update(const Settings& settings, const Release& release, const RequestOptions& options,
                                    const DownloadProgress& progress);

// The running executable's path. Read it at start: once an update replaced
// the file, /proc/self/exe names the old, deleted one.
std::string running_program_path();

// Replaces the installed program (Settings::install_path, else the running one).
Status install_update(const Settings& settings, std::string_view program);

}  // namespace zarp::updater
