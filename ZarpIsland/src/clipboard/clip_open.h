// Opening a picture of the history with the desktop's viewer: a copy of its
// PNG goes into the program's private runtime folder (0700, owner checked),
// under a name made from the card's title that can hold no path separator,
// control character or leading dot, created exclusively.
#pragma once

#include <filesystem>
#include <string>

#include "zarp/base/result.h"

namespace zarp::clip {

inline constexpr std::size_t kMaxOpenNameCharacters = 80;

// title (made safe, capped), "-", the first six characters of the id, ".png".
std::string open_file_name(const std::string& title, const std::string& id);
// Writes `png` as `name` into `folder`/"clipboard-open" (made private) and
// answers the file's path.
Result<std::filesystem::path> write_open_copy(const std::filesystem::path& runtime_folder, const std::string& name,
                                              std::string_view png);

}  // namespace zarp::clip
