/*
 * Works out the folders of an owner's store from the data folder and the owner text. It only
 * builds paths and does not touch the disk for them.
 */
#include "zarp/note_images/note_image_store.h"

#include "zarp/base/crypto.h"
#include "zarp/db/main_database.h"
#include "zarp/note_images/note_image_files.h"

namespace zarp::note_images {

// Hashing keeps characters of the owner text, such as the ":" in "account:...", out of the folder
// name. "local" gives 25bf8e1a2393f110.
std::string owner_folder_name(const std::string& owner) { return sha256_hex(owner).substr(0, 16); }

NoteImageStore note_image_store_for(const std::filesystem::path& data_dir, const std::string& owner) {
  const auto root = data_dir / kStoreFolder;
  NoteImageStore store{root / owner_folder_name(owner), {root}};
  // For "local" this folder is already `dir`, so adding it would search it twice.
  if (owner != kLocalOwner) store.fallback_dirs.push_back(root / owner_folder_name(kLocalOwner));
  return store;
}

std::vector<std::filesystem::path> store_dirs(const NoteImageStore& store) {
  std::vector<std::filesystem::path> dirs{store.dir};
  dirs.insert(dirs.end(), store.fallback_dirs.begin(), store.fallback_dirs.end());
  return dirs;
}

Result<NoteImageStore> note_image_store() {
  auto data_dir = db::app_support_dir();
  if (!data_dir.ok()) return fail(errors::kStorage);
  auto owner = ZARP_TRY(db::db_open_active_owner());
  return note_image_store_for(*data_dir, owner);
}

}  // namespace zarp::note_images
