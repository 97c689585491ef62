// Note video files: the three video types, the signature test and the lookup
// of a stored video in the folders of the note image store. A video file is
// named after its identifier (a lower-case UUID) and its type's extension.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/note_images/note_image_store.h"

namespace zarp::note_videos {

namespace errors {
// The whole rejection texts of note_video_save.
inline constexpr const char* kInvalid = "NOTE_VIDEO_INVALID";
inline constexpr const char* kTooLarge = "NOTE_VIDEO_TOO_LARGE";
inline constexpr const char* kStorage = "NOTE_VIDEO_STORAGE";
}  // namespace errors

inline constexpr std::uint64_t kMaxVideoBytes = 209'715'200;
inline constexpr std::uint64_t kMaxRangeBytes = 4'194'304;

struct VideoType {
  std::string_view mime;
  std::string_view extension;
};
// Searched in this order.
inline constexpr std::array<VideoType, 3> kVideoTypes{{
    {"video/mp4", "mp4"},
    {"video/quicktime", "mov"},
    {"video/webm", "webm"},
}};

const VideoType* video_type_for(std::string_view mime);

// A listed type and its signature: "ftyp" at bytes 4-7 (MP4, QuickTime) or
// 1A 45 DF A3 at bytes 0-3 (WebM).
bool video_bytes_valid(std::string_view mime, std::string_view bytes);

struct FoundVideo {
  std::filesystem::path path;
  std::string mime;
};

// The first regular file "<id>.<extension>" over the store's folders (owner
// folder first) and, in each, the types in table order. Links are not followed.
std::optional<FoundVideo> find_note_video(const note_images::NoteImageStore& store, std::string_view id);

}  // namespace zarp::note_videos
