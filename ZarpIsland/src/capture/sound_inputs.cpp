/*
 * Opens a set of PulseAudio sources in the background and hands their decoded sound, batch by
 * batch, to one listener. The constructor's thread opens them all, publishes the result under
 * mutex_ and then starts one reading thread for each source. Callers wait for that result with
 * waitOpen before they use the decoders. A second lock, listening_, guards the listener alone, so
 * a slow listener does not hold up the state queries.
 */
#include "capture/sound_inputs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <QProcess>
#include <QString>

#include <chrono>

namespace zarp::capture {

namespace {

std::string sound_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Frees its decoder and input in whatever state opening left them, as both FFmpeg calls accept
// null. The thread must be joined before this is destroyed, since it uses both.
struct SoundInputs::Source {
  std::string name;
  AVFormatContext* in = nullptr;
  AVCodecContext* dec = nullptr;
  std::atomic<bool> delivered{false};
  std::thread thread;

  ~Source() {
    avcodec_free_context(&dec);
    avformat_close_input(&in);
  }
};

// The names are asked for on the new thread, so a slow lookup does not hold the caller. The thread
// starts during construction, so the members it uses must be initialised before opener_.
SoundInputs::SoundInputs(std::function<std::vector<std::string>()> sources)
    : opener_([this, sources = std::move(sources)] { open(sources); }) {}

SoundInputs::~SoundInputs() {
  stopping_ = true;
  // The opener is joined first because it starts the readers; only then is the set of threads
  // final. A reader sees stopping_ only between packets, so this can wait for a blocked read to
  // return.
  if (opener_.joinable()) opener_.join();
  for (auto& source : sources_)
    if (source->thread.joinable()) source->thread.join();
}

void SoundInputs::open(const std::function<std::vector<std::string>()>& names) {
  avdevice_register_all();
  // Kept local until each source has opened: one failure drops those already open, so callers see
  // all of them or none.
  std::vector<std::unique_ptr<Source>> opened;
  std::optional<std::string> failure;
  for (const std::string& name : names()) {
    auto source = std::make_unique<Source>();
    source->name = name;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "sample_rate", "48000", 0);
    av_dict_set(&options, "channels", "2", 0);
    // The stream's format comes with the opening; probing it by reading
    // would hold the opening for seconds while the source gives nothing.
    const int code = avformat_open_input(&source->in, name.c_str(), av_find_input_format("pulse"), &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed after success and
    // failure alike.
    av_dict_free(&options);
    if (code < 0) {
      failure = "the sound could not be read: " + sound_error_text(code);
      break;
    }
    if (source->in->nb_streams < 1) {
      failure = "the sound server gave no samples";
      break;
    }
    const AVCodecParameters* parameters = source->in->streams[0]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    source->dec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(source->dec, parameters);
    if (const int opened_code = avcodec_open2(source->dec, decoder, nullptr); opened_code < 0) {
      failure = "the sound's samples: " + sound_error_text(opened_code);
      break;
    }
    // The mix names a layout; the server's stream may only count channels.
    if (AVChannelLayout& layout = source->dec->ch_layout; layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      // The count is saved first because uninit clears it. Two unnamed channels, for example,
      // become stereo.
      const int channels = layout.nb_channels;
      av_channel_layout_uninit(&layout);
      av_channel_layout_default(&layout, channels);
    }
    opened.push_back(std::move(source));
  }
  {
    std::lock_guard lock(mutex_);
    if (failure) failure_ = failure;
    else sources_ = std::move(opened);
    // Set after a failure too: it means the attempt is over, not that it succeeded.
    open_ = true;
  }
  opened_.notify_all();
  // `sources_` is fixed from here on: readers and callers only read it.
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source* source = sources_[i].get();
    source->thread = std::thread([this, source, i] { read(*source, i); });
  }
}

void SoundInputs::read(Source& source, std::size_t index) {
  AVPacket* packet = av_packet_alloc();
  AVFrame* batch = av_frame_alloc();
  while (!stopping_) {
    if (av_read_frame(source.in, packet) < 0) break;
    if (avcodec_send_packet(source.dec, packet) == 0) {
      // One packet may give no batch or several, so the decoder is drained before the next read.
      while (avcodec_receive_frame(source.dec, batch) == 0) {
        source.delivered = true;
        {
          std::lock_guard lock(listening_);
          // Called under the lock, so calls from different sources never overlap, and once listen
          // returns the former listener is no longer running. A listener must not call listen
          // itself, which would deadlock, and must copy or reference the batch, which is released
          // right after.
          if (listener_ && !stopping_) listener_(index, batch);
        }
        av_frame_unref(batch);
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&batch);
  av_packet_free(&packet);
}

std::optional<std::string> SoundInputs::waitOpen(int milliseconds) {
  std::unique_lock lock(mutex_);
  // Running out of time does not stop the opening; a later call may still find it done.
  if (!opened_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return open_; }))
    return std::string("the sound server did not answer");
  return failure_;
}

bool SoundInputs::flowing() const {
  std::lock_guard lock(mutex_);
  if (!open_ || failure_) return false;
  // Without sources this is true as soon as opening ends.
  for (const auto& source : sources_)
    if (!source->delivered) return false;
  return true;
}

std::size_t SoundInputs::count() const {
  std::lock_guard lock(mutex_);
  return sources_.size();
}

const AVCodecContext* SoundInputs::decoder(std::size_t source) const {
  std::lock_guard lock(mutex_);
  return source < sources_.size() ? sources_[source]->dec : nullptr;
}

void SoundInputs::listen(Listener listener) {
  std::lock_guard lock(listening_);
  listener_ = std::move(listener);
}

void SoundInputs::closeLater(std::shared_ptr<SoundInputs> inputs) {
  if (!inputs) return;
  // When another owner remains, it is that owner's release that closes.
  std::thread([inputs = std::move(inputs)]() mutable { inputs.reset(); }).detach();
}

std::optional<std::string> default_monitor_source() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
  // Also false when pactl could not be started, so a missing tool simply means no monitor.
  if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) return std::nullopt;
  const QString sink = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
  if (sink.isEmpty()) return std::nullopt;
  return (sink + QStringLiteral(".monitor")).toStdString();
}

std::vector<std::string> recording_sound_sources(bool systemAudio, bool microphone) {
  std::vector<std::string> sources;
  if (systemAudio)
    if (auto monitor = default_monitor_source()) sources.push_back(*monitor);
  // The order sets the listener's index: the microphone is 1 after a monitor, and 0 when none was
  // wanted or found.
  if (microphone) sources.emplace_back("default");
  return sources;
}

}  // namespace zarp::capture
