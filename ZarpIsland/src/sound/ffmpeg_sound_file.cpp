/*
 * Decodes the best audio stream of a file into one channel of floats at kSoundFileRate. Packets go
 * from the demuxer to the decoder, and its frames through the resampler into one growing buffer.
 * At the end the decoder and then the resampler must be flushed, in that order, because the
 * decoder's last frames still pass through the resampler. Owning pointers release the FFmpeg
 * objects on each early return.
 */
#include <algorithm>
#include <memory>

#include "sound/sound_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zarp::native_island {

namespace {

// A sound file for a notice is short; a longer one is cut here rather than
// decoded whole into memory.
constexpr std::size_t kMaxSamples = static_cast<std::size_t>(kSoundFileRate) * 60;

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

std::optional<DecodedSound> decodeSoundFileWithFfmpeg(const std::filesystem::path& file) {
  AVFormatContext* rawFormat = nullptr;
  // On failure FFmpeg frees the context itself, so ownership is taken only after this succeeds.
  if (avformat_open_input(&rawFormat, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return std::nullopt;
  std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) return std::nullopt;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::nullopt;
  // Some files give a channel count but no layout; the resampler needs a real one to mix down to
  // mono.
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&codec->ch_layout, codec->ch_layout.nb_channels);

  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* rawSwr = nullptr;
  if (swr_alloc_set_opts2(&rawSwr, &mono, AV_SAMPLE_FMT_FLT, kSoundFileRate, &codec->ch_layout, codec->sample_fmt,
                          codec->sample_rate, 0, nullptr) < 0)
    return std::nullopt;
  std::unique_ptr<SwrContext, SwrFreer> swr(rawSwr);
  if (swr_init(swr.get()) < 0) return std::nullopt;

  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!frame || !packet) return std::nullopt;
  DecodedSound sound;
  // The duration is in units of 1 / AV_TIME_BASE second: a 2-second file reserves 2.1 seconds of
  // samples.
  if (format->duration > 0)  // one allocation for a file that says how long it is
    sound.samples.reserve(std::min<std::size_t>(
        kMaxSamples, static_cast<std::size_t>(format->duration) * kSoundFileRate / AV_TIME_BASE + kSoundFileRate / 10));
  bool failed = false;
  auto convert = [&](const uint8_t** input, int count) {
    // This is an upper bound, so the buffer grows by it and is then cut back to what was really
    // made.
    const int room = swr_get_out_samples(swr.get(), count);
    if (room <= 0) return;
    const std::size_t at = sound.samples.size();
    sound.samples.resize(at + static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<uint8_t*>(sound.samples.data() + at);
    const int made = swr_convert(swr.get(), &out, room, input, count);
    if (made < 0) failed = true;
    sound.samples.resize(at + static_cast<std::size_t>(std::max(made, 0)));
  };
  auto drain = [&] {
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
      convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame.get());
    }
  };
  while (!failed && sound.samples.size() < kMaxSamples && av_read_frame(format.get(), packet.get()) >= 0) {
    // A packet the decoder rejects is skipped rather than ending the whole decode.
    if (packet->stream_index == stream && avcodec_send_packet(codec.get(), packet.get()) >= 0) drain();
    av_packet_unref(packet.get());
  }
  // A null packet marks the end of input and makes the decoder hand over the frames it held back.
  avcodec_send_packet(codec.get(), nullptr);
  drain();
  convert(nullptr, 0);  // what the resampler still holds
  if (failed || sound.samples.empty()) return std::nullopt;
  // The loop checks the limit between packets, so the last one and the flushes can run past it.
  if (sound.samples.size() > kMaxSamples) sound.samples.resize(kMaxSamples);
  return sound;
}

}  // namespace zarp::native_island
