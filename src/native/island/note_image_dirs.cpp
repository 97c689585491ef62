/*
 * Builds the list of folders that may hold an owner's note images, starting with the owner's own,
 * then the common root, then the one for "local".
 */
#include "zarp/island/note_image_dirs.h"

#include "zarp/base/crypto.h"

namespace zarp::island {

// Hashing gives any owner text a name of fixed length without path separators.
std::string owner_folder_name(const std::string& owner) { return sha256_hex(owner).substr(0, 16); }

std::vector<std::string> note_image_dirs(const std::filesystem::path& data_dir, const std::string& owner) {
  const auto root = data_dir / "note-images";
  std::vector<std::string> dirs{(root / owner_folder_name(owner)).string(), root.string()};
  if (owner != "local") dirs.push_back((root / owner_folder_name("local")).string());
  return dirs;
}

}  // namespace zarp::island
