// The video module (clip_video.h): FFmpeg's demuxers, decoders and scaler
// behind two C functions, so that the island loads them only when a video
// is shown.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clipboard/clip_video.h"
#include "shared/padded_scale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// One call opens a video file, reports its duration and its size as displayed, and on request
// decodes and scales a single RGBA frame into a malloc'd buffer that a second call releases. The
// result struct is filled in stages, so a step that fails later leaves the earlier values
// standing: 1 with a null rgba means a readable video without a picture. One Input on the stack
// owns the FFmpeg objects of the call and frees them at whichever return is taken. decode_at
// leaves the wanted frame in that Input, from where it is scaled.
struct Input {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  // These calls all accept null, so the destructor works however far the probe got.
  ~Input() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

double rotation_of(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // A display matrix is nine 32-bit values, 36 bytes; shorter data is treated as no rotation.
  if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 0;
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  return std::isnan(angle) ? 0 : angle;
}

// Decodes until the first frame at or after `target` (stream time base).
bool decode_at(Input& in, int stream, int64_t target) {
  while (av_read_frame(in.format, in.packet) >= 0) {
    if (in.packet->stream_index != stream) {
      av_packet_unref(in.packet);
      continue;
    }
    const int sent = avcodec_send_packet(in.codec, in.packet);
    av_packet_unref(in.packet);
    // A packet the decoder rejects is skipped, so one damaged stretch does not end the search.
    if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
    while (avcodec_receive_frame(in.codec, in.frame) == 0) {
      const int64_t pts = in.frame->best_effort_timestamp;
      // A frame without a timestamp cannot be compared with the target and is accepted as it is.
      if (pts == AV_NOPTS_VALUE || pts >= target) return true;
      av_frame_unref(in.frame);
    }
  }
  // The end: what the decoder still holds.
  avcodec_send_packet(in.codec, nullptr);
  // No comparison with the target here: a time past the last frame still gives a picture if the
  // decoder holds one.
  return avcodec_receive_frame(in.codec, in.frame) == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int zarp_video_probe(const char* path, int frame_side,
                                                                       double at_seconds, ZarpVideoProbe* out) {
  if (path == nullptr || out == nullptr) return 0;
  // Cleared before the first step that can fail, so rgba is null and can go to zarp_video_free
  // even after a return of 0.
  std::memset(out, 0, sizeof *out);
  av_log_set_level(AV_LOG_QUIET);
  Input in;
  if (avformat_open_input(&in.format, path, nullptr, nullptr) < 0) return 0;
  if (avformat_find_stream_info(in.format, nullptr) < 0) return 0;
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return 0;
  AVStream* video = in.format->streams[stream];
  double duration = 0;
  // The container counts in AV_TIME_BASE units, the stream in its own time base; with neither
  // known the duration stays 0.
  if (in.format->duration != AV_NOPTS_VALUE && in.format->duration > 0)
    duration = static_cast<double>(in.format->duration) / AV_TIME_BASE;
  else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
    duration = static_cast<double>(video->duration) * av_q2d(video->time_base);
  out->duration = duration;
  const int w = video->codecpar->width, h = video->codecpar->height;
  // Turns are folded to 0..180: -90 and 270 both give 90, so 1920x1080 is reported as 1080x1920,
  // while 180 gives 0 and swaps nothing. The frame below is scaled as decoded, not turned.
  const double angle = std::fabs(std::fmod(rotation_of(video), 180.0));
  const bool sideways = angle > 45 && angle < 135;
  out->width = sideways ? h : w;
  out->height = sideways ? w : h;
  if (frame_side <= 0) return 1;

  in.codec = avcodec_alloc_context3(decoder);
  if (in.codec == nullptr || avcodec_parameters_to_context(in.codec, video->codecpar) < 0) return 1;
  in.codec->thread_count = 1;
  if (avcodec_open2(in.codec, decoder, nullptr) < 0) return 1;
  in.frame = av_frame_alloc();
  in.packet = av_packet_alloc();
  if (in.frame == nullptr || in.packet == nullptr) return 1;
  // A negative time picks an early frame: 0.1 s for a 10 s video, 0.05 s for one of 0.1 s, 0 when
  // the duration is unknown.
  const double at = at_seconds >= 0 ? at_seconds : std::min(duration * 0.5, 0.1);
  const int64_t start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
  const int64_t target = start + static_cast<int64_t>(at / av_q2d(video->time_base));
  // The seek lands on a key frame at or before the target, and decode_at runs forward from there.
  if (at > 0) av_seek_frame(in.format, stream, target, AVSEEK_FLAG_BACKWARD);
  if (!decode_at(in, stream, target) || in.frame->width <= 0 || in.frame->height <= 0) return 1;

  // Shrinks only: 1920x1080 with a side of 480 gives 0.25 and 480x270. The floor of 1 keeps a very
  // narrow picture from rounding to nothing.
  const double fit = std::min(1.0, static_cast<double>(frame_side) / std::max(in.frame->width, in.frame->height));
  const int fw = std::max(1, static_cast<int>(std::lround(in.frame->width * fit)));
  const int fh = std::max(1, static_cast<int>(std::lround(in.frame->height * fit)));
  in.scale = sws_getContext(in.frame->width, in.frame->height, static_cast<AVPixelFormat>(in.frame->format), fw, fh,
                            AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (in.scale == nullptr) return 1;
  const std::size_t row = static_cast<std::size_t>(fw) * 4;
  auto* rgba = static_cast<unsigned char*>(std::malloc(row * fh));
  if (rgba == nullptr) return 1;
  if (!zarp::native_island::scale_into(in.scale, in.frame, AV_PIX_FMT_RGBA, fw, fh, rgba,
                                       static_cast<std::ptrdiff_t>(row), row)) {
    std::free(rgba);
    return 1;
  }
  // From here the buffer belongs to the caller.
  out->rgba = rgba;
  out->frame_width = fw;
  out->frame_height = fh;
  return 1;
}

extern "C" __attribute__((visibility("default"))) void zarp_video_free(ZarpVideoProbe* probe) {
  if (probe == nullptr) return;
  std::free(probe->rgba);
  probe->rgba = nullptr;
}
