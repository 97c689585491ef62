// Where note images lie: "note-images" in the data folder, and in it one
// folder per workspace owner named by the first 8 bytes of the SHA-256 of the
// owner text. An owner reads its own folder first, then the store root, then
// (a signed-in owner) the folder of "local": images saved while signed out
// stay readable after signing in, not the reverse. Nothing here creates a
// folder; the store is made anew for every operation, so a switch of account
// counts from the next call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::note_images {

inline constexpr const char* kStoreFolder = "note-images";
inline constexpr const char* kLocalOwner = "local";

struct NoteImageStore {
  std::filesystem::path dir;                         // the owner's folder: written to, read first
  std::vector<std::filesystem::path> fallback_dirs;  // also read, in order
};

// 16 lower-case hex digits: the first 8 bytes of SHA-256 of the owner text.
std::string owner_folder_name(const std::string& owner);

NoteImageStore note_image_store_for(const std::filesystem::path& data_dir, const std::string& owner);

// `dir`, then the fallback folders.
std::vector<std::filesystem::path> store_dirs(const NoteImageStore& store);

// The store of the active owner in the application's data folder: the data
// folder unresolved is "NOTE_IMAGE_STORAGE", a failed owner lookup its own text.
Result<NoteImageStore> note_image_store();

}  // namespace zarp::note_images
