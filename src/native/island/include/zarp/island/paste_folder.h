// The private folder where images pasted into an agent session wait for the
// native module to read them. It lies in the program's private runtime folder
// (0700, owned by us, never a symbolic link); each image is a new file made
// with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, and images older than a day
// are removed whenever new ones are stored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::island {

inline constexpr const char* kPasteFolderName = "zarp-island-paste";
inline constexpr auto kPastedImageLifetime = std::chrono::hours(24);

// `runtime_dir`/zarp-island-paste, created private or checked to be so.
Result<std::filesystem::path> open_paste_folder(const std::filesystem::path& runtime_dir);

// "paste-<unix ns>-<index>.<extension>", written as a new private file.
Result<std::filesystem::path> store_pasted_image(const std::filesystem::path& folder, std::string_view bytes,
                                                 std::string_view extension, std::size_t index, std::int64_t unix_ns);

// Removes the folder's pasted images last written before `cutoff`.
void remove_pastes_before(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff);

}  // namespace zarp::island
