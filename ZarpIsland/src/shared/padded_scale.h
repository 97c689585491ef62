// FFmpeg's scaler with a destination laid out as FFmpeg requires: its
// vector code writes whole blocks past a row's last pixel, so a tight
// buffer (a malloc'd width × height × 4, a QImage's rows) gets the frame
// through a padded frame of FFmpeg's own, row by row. Header only: the
// clipboard's video module and the float box both use it, each with
// FFmpeg's headers already included.
#pragma once

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace zarp::native_island {

// Scales `source` to `width` × `height` in `format` into `target`, whose
// rows are `stride` bytes apart and `row_bytes` long. False when FFmpeg
// cannot make the padded frame.
inline bool scale_into(SwsContext* scale, const AVFrame* source, AVPixelFormat format, int width, int height,
                       unsigned char* target, std::ptrdiff_t stride, std::size_t row_bytes) {
  AVFrame* padded = av_frame_alloc();
  if (padded == nullptr) return false;
  padded->format = format;
  padded->width = width;
  padded->height = height;
  const bool made = av_frame_get_buffer(padded, 0) >= 0;
  if (made) {
    sws_scale(scale, source->data, source->linesize, 0, source->height, padded->data, padded->linesize);
    for (int y = 0; y < height; ++y)
      std::memcpy(target + stride * y, padded->data[0] + static_cast<std::ptrdiff_t>(padded->linesize[0]) * y,
                  row_bytes);
  }
  av_frame_free(&padded);
  return made;
}

}  // namespace zarp::native_island
