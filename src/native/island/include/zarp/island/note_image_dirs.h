// The folders that hold the note images of an owner, in the order they are
// searched: the owner's own folder, the store root, and the folder of "local"
// for a signed-in owner. The island reads images from them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarp::island {

// 16 lower-case hex digits: the first 8 bytes of SHA-256 of the owner text.
std::string owner_folder_name(const std::string& owner);

std::vector<std::string> note_image_dirs(const std::filesystem::path& data_dir, const std::string& owner);

}  // namespace zarp::island
