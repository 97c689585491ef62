// Videos of the history, read through FFmpeg's libraries: the length, the
// display size (the stream's rotation applied) and one frame scaled to fit a
// square, for card thumbnails and for the preview where Qt Multimedia
// cannot play. FFmpeg lives in a module of its own, libZarpIslandVideo.so
// beside the island's library, opened with the first video (as the
// recorder's audio module is): most runs never show one.
#pragma once

#include <QImage>

#include <filesystem>
#include <optional>

namespace zarp::clip {

struct VideoProbe {
  double duration = 0;           // seconds, 0 when the file does not say
  double width = 0, height = 0;  // as displayed
  QImage frame;                  // null unless asked for and decoded
};

// `frame_side` > 0 asks for the frame at min(duration / 2, 0.1 s) scaled to
// fit frame_side × frame_side; 0 reads only length and size. None when the
// file is no video or the module is missing.
std::optional<VideoProbe> probe_video(const std::filesystem::path& file, int frame_side);

// A frame at `seconds`, for the preview's stills (none when unreadable).
QImage video_frame_at(const std::filesystem::path& file, double seconds, int frame_side);

}  // namespace zarp::clip

// The module's C entry points.
extern "C" {
struct ZarpVideoProbe {
  double duration;
  int width, height;  // displayed
  int frame_width, frame_height;
  unsigned char* rgba;  // frame_width × frame_height × 4, or null
};
// at_seconds < 0: the thumbnail's rule, min(duration / 2, 0.1).
typedef int (*ZarpVideoProbeFn)(const char* path, int frame_side, double at_seconds, struct ZarpVideoProbe* out);
typedef void (*ZarpVideoFreeFn)(struct ZarpVideoProbe* probe);
}
