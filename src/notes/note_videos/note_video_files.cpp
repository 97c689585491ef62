/*
 * Matches videos to types by MIME type and leading bytes, and finds a stored one by trying each
 * type's extension in each store folder.
 */
#include "zarp/note_videos/note_video_files.h"

#include <sys/stat.h>

namespace zarp::note_videos {

const VideoType* video_type_for(std::string_view mime) {
  for (const auto& type : kVideoTypes)
    if (type.mime == mime) return &type;
  return nullptr;
}

bool video_bytes_valid(std::string_view mime, std::string_view bytes) {
  const VideoType* type = video_type_for(mime);
  if (type == nullptr) return false;
  if (type->extension == "webm") return bytes.size() >= 4 && bytes.substr(0, 4) == "\x1a\x45\xdf\xa3";
  // Types other than WebM need "ftyp" at bytes 4-7, so 8 bytes is the minimum.
  return bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp";
}

std::optional<FoundVideo> find_note_video(const note_images::NoteImageStore& store, std::string_view id) {
  for (const auto& dir : note_images::store_dirs(store)) {
    for (const auto& type : kVideoTypes) {
      auto path = dir / (std::string(id) + "." + std::string(type.extension));
      struct stat st {};
      // lstat does not follow links: a link or folder of this name is passed over.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return FoundVideo{path, std::string(type.mime)};
    }
  }
  return std::nullopt;
}

}  // namespace zarp::note_videos
