/*
 * Stores captured float frames as CAF files, reads such files back as 16 kHz mono, and encodes the
 * mixed samples to AAC. On the reading side, blocks from libsndfile pass through the resampler
 * into a carry buffer, from which convert serves whatever length is asked. On the encoding side,
 * samples gather until a full encoder frame is there, and drain moves the finished packets into
 * the container. Each class owns its library handles and frees them in its destructor, also after
 * a failure halfway. An output must be opened, written and finished in that order, and takes no
 * samples after finish.
 */
#include "recorder/sndfile_track.h"

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarp::recorder {

namespace {

// Frames per read, whatever the channel count: a stereo track needs an input buffer of 16384
// floats.
constexpr sf_count_t kReadFrames = 8192;

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class CafTrack final : public TrackFile {
 public:
  // Takes over the open handle; close or the destructor releases it.
  CafTrack(SNDFILE* file, int channels) : file_(file), channels_(channels) {}
  ~CafTrack() override { close(); }

  bool write(std::span<const float> interleaved, int64_t frames) override {
    if (file_ == nullptr) return false;
    // The span counts samples, not frames: 480 stereo frames need 960 values. A shorter span is
    // refused before anything is written.
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (samples > interleaved.size()) return false;
    // A sample that is not a number would become an arbitrary integer.
    scratch_.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(samples));
    for (float& sample : scratch_)
      if (std::isnan(sample)) sample = 0.0f;
    // A short write counts as a failure, even though some of the frames may be in the file.
    return sf_writef_float(file_, scratch_.data(), frames) == frames;
  }
  // Clearing the handle makes a second close harmless, which the destructor relies on after an
  // explicit one.
  void close() override {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
  }

 private:
  SNDFILE* file_;
  int channels_;
  std::vector<float> scratch_;
};

class SndfileInput final : public MixInput {
 public:
  // Takes over both handles. The file must have exactly `channels` channels, since each read fills
  // up to kReadFrames times that many floats.
  SndfileInput(SNDFILE* file, int channels, SwrContext* swr)
      : file_(file), swr_(swr), input_(static_cast<std::size_t>(kReadFrames * channels)) {}
  ~SndfileInput() override {
    swr_free(&swr_);
    sf_close(file_);
  }

  // The resampler's output is converted into `carry_` whole and handed out
  // from there: how much a call will produce is only known as an upper
  // bound, so converting straight into `out` could neither size the call
  // nor tell "nothing yet" from "nothing more".
  Converted convert(std::span<float> out) override {
    std::size_t made = 0;
    for (;;) {
      // What does not fit stays in carry_ for the next call. From a 48 kHz track, one read gives
      // about 2730 frames, so filling 16000 takes about six refills and leaves a few hundred over.
      const std::size_t taken = std::min(out.size() - made, carry_.size() - carry_start_);
      std::copy_n(carry_.begin() + static_cast<std::ptrdiff_t>(carry_start_), taken,
                  out.begin() + static_cast<std::ptrdiff_t>(made));
      made += taken;
      carry_start_ += taken;
      // A full buffer can also be the last one: the end is reported here when the flushed carry is
      // used up exactly, which spares the caller an empty extra call.
      if (made == out.size()) return {made, flushed_ && carry_start_ == carry_.size()};
      if (flushed_) return {made, true};
      refill();
    }
  }

 private:
  // The next block of the file through the resampler; at the file's end
  // (or a read or conversion failure) what the resampler still holds.
  void refill() {
    carry_.clear();
    carry_start_ = 0;
    const sf_count_t got = sf_readf_float(file_, input_.data(), kReadFrames);
    const int in_frames = got > 0 ? static_cast<int>(got) : 0;
    // An upper bound that includes what the resampler still holds; carry_ is sized to it, then cut
    // to the count really converted.
    const int room = swr_get_out_samples(swr_, in_frames);
    if (room < 0) {
      flushed_ = true;
      return;
    }
    carry_.resize(static_cast<std::size_t>(room));
    // Taken after the resize, which can move the buffer.
    auto* target = reinterpret_cast<uint8_t*>(carry_.data());
    const auto* source = reinterpret_cast<const uint8_t*>(input_.data());
    // A null input asks the resampler to empty itself: the track's end.
    const int converted = swr_convert(swr_, &target, room, in_frames > 0 ? &source : nullptr, in_frames);
    carry_.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
    if (in_frames == 0 || converted < 0) flushed_ = true;
  }

  SNDFILE* file_;
  SwrContext* swr_;
  std::vector<float> input_;
  std::vector<float> carry_;
  std::size_t carry_start_ = 0;
  bool flushed_ = false;
};

class AacOutput final : public MixOutput {
 public:
  ~AacOutput() override {
    // Still open here only when open failed later on or finish was not completed; finish closes it
    // and leaves pb null.
    if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
  }

  // Any step may return early; the destructor then frees what was made so far. The order matters:
  // the encoder's flags are set before it opens, and the stream's parameters are copied after,
  // when the encoder has filled in its own data.
  Status open(const std::string& path) {
    int status = avformat_alloc_output_context2(&format_, nullptr, nullptr, path.c_str());
    if (status < 0 || format_ == nullptr) return fail(av_error_text(status < 0 ? status : AVERROR(EINVAL)));
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) return fail(av_error_text(AVERROR_ENCODER_NOT_FOUND));
    codec_ = avcodec_alloc_context3(aac);
    if (codec_ == nullptr) return fail(av_error_text(AVERROR(ENOMEM)));
    codec_->sample_rate = kMixRate;
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->bit_rate = 32000;
    // One tick per sample, so a frame's timestamp is simply the number of samples before it.
    codec_->time_base = AVRational{1, kMixRate};
    av_channel_layout_default(&codec_->ch_layout, 1);
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((status = avcodec_open2(codec_, aac, nullptr)) < 0) return fail(av_error_text(status));
    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) return fail(av_error_text(AVERROR(ENOMEM)));
    stream_->time_base = codec_->time_base;
    if ((status = avcodec_parameters_from_context(stream_->codecpar, codec_)) < 0) return fail(av_error_text(status));
    if ((status = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(av_error_text(status));
    if ((status = avformat_write_header(format_, nullptr)) < 0) return fail(av_error_text(status));
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) return fail(av_error_text(AVERROR(ENOMEM)));
    // An encoder without a fixed frame size reports 0; 1024 is then used as the block length.
    frame_size_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
    return ok();
  }

  // Encodes whole frames and keeps the rest. With 1024 per frame, a pass of 16000 gives 15 frames
  // and leaves 640; the next pass starts from 16640, gives 16 frames and leaves 256. The used part
  // is erased once at the end rather than after each frame.
  Status write(std::span<const float> samples) override {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    while (pending_.size() - used >= static_cast<std::size_t>(frame_size_)) {
      ZARP_TRY_STATUS(encode(std::span<const float>(pending_).subspan(used, static_cast<std::size_t>(frame_size_))));
      used += static_cast<std::size_t>(frame_size_);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return ok();
  }

  Status finish() override {
    // The encoder takes a shorter last frame.
    if (!pending_.empty()) ZARP_TRY_STATUS(encode(pending_));
    pending_.clear();
    // A null frame tells the encoder that no more input comes, and releases the packets it held
    // back. They must be in the container before the trailer is written.
    ZARP_TRY_STATUS(drain(nullptr));
    const int status = av_write_trailer(format_);
    if (status < 0) return fail(av_error_text(status));
    avio_closep(&format_->pb);
    return ok();
  }

 private:
  Status encode(std::span<const float> samples) {
    // Drops the previous buffer, which the encoder may still reference, and resets the fields, so
    // all of them are set again for a new buffer.
    av_frame_unref(frame_);
    frame_->nb_samples = static_cast<int>(samples.size());
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    int status = av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    if (status < 0) return fail(av_error_text(status));
    if ((status = av_frame_get_buffer(frame_, 0)) < 0) return fail(av_error_text(status));
    // The sample format is planar, but with one channel the single plane is the plain run of
    // samples.
    std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(frame_->data[0]));
    frame_->pts = next_pts_;
    next_pts_ += frame_->nb_samples;
    return drain(frame_);
  }

  // Sends one frame, then takes packets until the encoder wants more input (EAGAIN) or, after a
  // null frame, has ended (EOF). Emptying it each time leaves room for the next send.
  Status drain(const AVFrame* frame) {
    int status = avcodec_send_frame(codec_, frame);
    if (status < 0) return fail(av_error_text(status));
    for (;;) {
      status = avcodec_receive_packet(codec_, packet_);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return ok();
      if (status < 0) return fail(av_error_text(status));
      // Writing the header may have changed the stream's time base, so timestamps are converted
      // from the encoder's.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      status = av_interleaved_write_frame(format_, packet_);
      av_packet_unref(packet_);
      if (status < 0) return fail(av_error_text(status));
    }
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int frame_size_ = 1024;
  int64_t next_pts_ = 0;
  std::vector<float> pending_;
};

}  // namespace

Result<std::unique_ptr<TrackFile>> create_caf_track(const std::string& path, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle to ask after a failed open, so the library's general last error is read.
  if (file == nullptr) return fail(sf_strerror(nullptr));
  // Loud float input saturates instead of wrapping around.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<TrackFile>(std::make_unique<CafTrack>(file, channels));
}

std::unique_ptr<MixInput> open_mix_input(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return nullptr;
  if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    return nullptr;
  }
  AVChannelLayout in_layout{};
  av_channel_layout_default(&in_layout, info.channels);
  AVChannelLayout mono{};
  av_channel_layout_default(&mono, 1);
  SwrContext* swr = nullptr;
  const int made = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, kMixRate, &in_layout, AV_SAMPLE_FMT_FLT,
                                       info.samplerate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  av_channel_layout_uninit(&mono);
  // The downmix is the channels' average: the resampler's own matrix adds
  // them at -3 dB each, which makes the same sound on both channels louder
  // than it was and clips a loud one.
  const std::vector<double> average(static_cast<std::size_t>(info.channels), 1.0 / info.channels);
  // The matrix has to be set before swr_init, which builds the conversion from it.
  if (made < 0 || swr == nullptr || swr_set_matrix(swr, average.data(), info.channels) < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    sf_close(file);
    return nullptr;
  }
  return std::make_unique<SndfileInput>(file, info.channels, swr);
}

Result<std::unique_ptr<MixOutput>> create_aac_output(const std::string& path) {
  auto output = std::make_unique<AacOutput>();
  ZARP_TRY_STATUS(output->open(path));
  return std::unique_ptr<MixOutput>(std::move(output));
}

}  // namespace zarp::recorder
