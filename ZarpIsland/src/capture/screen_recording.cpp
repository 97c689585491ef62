#include "capture/screen_recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zarp::capture {

namespace {

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct InputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;

}  // namespace

// One sound source: its PulseAudio input, decoder and place in the mix.
struct SoundInput {
  std::string source;
  Input in;
  Codec dec;
  AVFilterContext* feed = nullptr;  // the graph's buffer source for it
  bool stamped = false;             // a batch has been stamped
  int64_t follows = 0;              // where the next batch begins when it follows on
  int64_t last_pts = 0;             // stamps only grow
  std::thread thread;
};

struct ScreenRecording::State {
  RecordingSettings settings;
  AVFormatContext* out = nullptr;
  std::mutex write;  // the muxer is shared by the threads
  Input video_in;
  Codec video_dec, video_enc, audio_enc;
  AVStream *video_stream = nullptr, *audio_stream = nullptr;
  SwsContext* scale = nullptr;
  std::vector<std::unique_ptr<SoundInput>> sounds;
  // The sound sources meet in one filter graph (resampled to the track's
  // rate, then mixed), fed by their threads under `mix`.
  AVFilterGraph* graph = nullptr;
  AVFilterContext* mixed = nullptr;  // the graph's sink
  std::mutex mix;
  // The take's clock: pictures and sound are stamped with the time since.
  std::chrono::steady_clock::time_point began;
  std::atomic<bool> stopping{false};
  std::thread video_thread;

  ~State() {
    sws_freeContext(scale);
    avfilter_graph_free(&graph);
    if (out != nullptr) {
      if (out->pb != nullptr) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  double since_began() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); }

  void write_packets(AVCodecContext* enc, AVStream* stream, AVFrame* frame) {
    if (avcodec_send_frame(enc, frame) < 0) return;
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      std::lock_guard lock(write);
      av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
  }

  void run_video() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* raw = av_frame_alloc();
    AVFrame* yuv = av_frame_alloc();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = video_enc->width;
    yuv->height = video_enc->height;
    av_frame_get_buffer(yuv, 0);
    int64_t last_pts = -1;
    // Frames are stamped with the take's clock, as the sound is: the grab's
    // own clock starts with the frames it read while its stream was probed.
    while (!stopping) {
      if (av_read_frame(video_in.get(), packet) < 0) break;
      if (avcodec_send_packet(video_dec.get(), packet) == 0) {
        while (avcodec_receive_frame(video_dec.get(), raw) == 0) {
          const int64_t pts = static_cast<int64_t>(since_began() * settings.fps + 0.5);
          if (pts <= last_pts) continue;
          last_pts = pts;
          draw_over(raw);
          av_frame_make_writable(yuv);
          sws_scale(scale, raw->data, raw->linesize, 0, raw->height, yuv->data, yuv->linesize);
          yuv->pts = pts;
          write_packets(video_enc.get(), video_stream, yuv);
        }
      }
      av_packet_unref(packet);
    }
    write_packets(video_enc.get(), video_stream, nullptr);
    av_frame_free(&yuv);
    av_frame_free(&raw);
    av_packet_free(&packet);
  }

  // The grab's 32-bit pixels (B, G, R, X in memory) are Qt's RGB32.
  void draw_over(AVFrame* raw) const {
    if (!settings.draw_over || (raw->format != AV_PIX_FMT_BGR0 && raw->format != AV_PIX_FMT_BGRA)) return;
    if (av_frame_make_writable(raw) < 0) return;
    QImage picture(raw->data[0], raw->width, raw->height, raw->linesize[0], QImage::Format_RGB32);
    settings.draw_over(picture);
  }

  void run_sound(SoundInput& sound) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* raw = av_frame_alloc();
    while (!stopping) {
      if (av_read_frame(sound.in.get(), packet) < 0) break;
      if (avcodec_send_packet(sound.dec.get(), packet) == 0) {
        while (avcodec_receive_frame(sound.dec.get(), raw) == 0) {
          raw->pts = stamp(sound, heard_at(sound, *raw), raw->nb_samples);
          std::lock_guard lock(mix);
          if (av_buffersrc_add_frame_flags(sound.feed, raw, 0) >= 0) encode_mixed();
          av_frame_unref(raw);
        }
      }
      av_packet_unref(packet);
    }
    av_frame_free(&raw);
    av_packet_free(&packet);
  }

  // Where a batch begins on the take's clock, in samples, taken to end as
  // it is read. (The sound server's own stamps are not used: a generated
  // source's can run a second and more away from the wall clock.)
  int64_t heard_at(const SoundInput& sound, const AVFrame& batch) const {
    const double rate = sound.dec->sample_rate;
    return static_cast<int64_t>(since_began() * rate) - batch.nb_samples;
  }

  // A batch's stamp in samples. Steady sound is stamped by its count, each
  // batch right after the one before, so the reading thread's scheduling
  // (late by a few hundred milliseconds on a busy machine, then a burst)
  // never chops it. Where the count and the clock part by more than half a
  // second (the source paused, runs fast, or delivered a
  // backlog from before the take) the batch moves to where it was heard:
  // the graph's resampler fills the gap with silence or drops what
  // overlaps, and what comes before the take's start is dropped.
  static int64_t stamp(SoundInput& sound, int64_t heard, int samples) {
    const int64_t rate = sound.dec->sample_rate;
    int64_t pts = heard;
    if (sound.stamped) {
      if (std::llabs(heard - sound.follows) <= rate / 2) pts = sound.follows;
      pts = std::max(pts, sound.last_pts + 1);
    }
    sound.stamped = true;
    sound.last_pts = pts;
    sound.follows = pts + samples;
    return pts;
  }

  // Whatever the graph has ready goes to the encoder (under `mix`).
  void encode_mixed() {
    AVFrame* frame = av_frame_alloc();
    while (av_buffersink_get_frame(mixed, frame) >= 0) {
      write_packets(audio_enc.get(), audio_stream, frame);
      av_frame_unref(frame);
    }
    av_frame_free(&frame);
  }

  // The end of the sound: every source closed in the graph, what it still
  // holds encoded, the encoder drained.
  void finish_sound() {
    if (graph == nullptr) return;
    std::lock_guard lock(mix);
    for (auto& sound : sounds) {
      // A source the graph already saw end refuses a second end: nothing lost.
      if (av_buffersrc_add_frame_flags(sound->feed, nullptr, 0) < 0) continue;
    }
    encode_mixed();
    write_packets(audio_enc.get(), audio_stream, nullptr);
  }
};

namespace {

// source → aresample (the track's rate, silence for late starts and gaps)
// → amix when there are two → aformat (the encoder's samples) → sink.
Status build_sound_graph(ScreenRecording::State& s) {
  const AVCodecContext* ae = s.audio_enc.get();
  s.graph = avfilter_graph_alloc();
  if (s.graph == nullptr) return zarp::fail("the sound could not be mixed");
  s.graph->nb_threads = 1;  // no worker threads of the graph's own
  char layout[64] = {};
  av_channel_layout_describe(&ae->ch_layout, layout, sizeof layout);
  const std::string format = std::string("aformat=sample_fmts=") + av_get_sample_fmt_name(ae->sample_fmt) +
                             ":sample_rates=" + std::to_string(ae->sample_rate) + ":channel_layouts=" + layout;
  std::string description;
  for (std::size_t i = 0; i < s.sounds.size(); ++i)
    description += "[in" + std::to_string(i) + "]aresample=" + std::to_string(ae->sample_rate) +
                   ":async=1:first_pts=0[r" + std::to_string(i) + "];";
  for (std::size_t i = 0; i < s.sounds.size(); ++i) description += "[r" + std::to_string(i) + "]";
  // Each source at a fixed share of the mix (amix's own normalising scales
  // the sources by how many have samples at that moment).
  if (s.sounds.size() > 1) description += "amix=inputs=2:duration=longest:normalize=0:weights='0.5 0.5',";
  else description += "anull,";
  description += format + "[out]";

  const AVFilter* abuffer = avfilter_get_by_name("abuffer");
  const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
  AVFilterInOut* outputs = nullptr;  // the graph text's open inputs, fed by our sources
  for (std::size_t i = 0; i < s.sounds.size(); ++i) {
    const AVCodecContext* dec = s.sounds[i]->dec.get();
    char in_layout[64] = {};
    av_channel_layout_describe(&dec->ch_layout, in_layout, sizeof in_layout);
    const std::string args = "time_base=1/" + std::to_string(dec->sample_rate) +
                             ":sample_rate=" + std::to_string(dec->sample_rate) +
                             ":sample_fmt=" + av_get_sample_fmt_name(dec->sample_fmt) + ":channel_layout=" + in_layout;
    const std::string name = "in" + std::to_string(i);
    if (avfilter_graph_create_filter(&s.sounds[i]->feed, abuffer, name.c_str(), args.c_str(), nullptr, s.graph) < 0)
      return zarp::fail("the sound could not be mixed");
    AVFilterInOut* link = avfilter_inout_alloc();
    link->name = av_strdup(name.c_str());
    link->filter_ctx = s.sounds[i]->feed;
    link->pad_idx = 0;
    link->next = outputs;
    outputs = link;
  }
  if (avfilter_graph_create_filter(&s.mixed, abuffersink, "out", nullptr, nullptr, s.graph) < 0) {
    avfilter_inout_free(&outputs);
    return zarp::fail("the sound could not be mixed");
  }
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = s.mixed;
  inputs->pad_idx = 0;
  inputs->next = nullptr;
  const int parsed = avfilter_graph_parse_ptr(s.graph, description.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (parsed < 0 || avfilter_graph_config(s.graph, nullptr) < 0) return zarp::fail("the sound could not be mixed");
  // The encoder takes whole frames of its own size.
  av_buffersink_set_frame_size(s.mixed, ae->frame_size > 0 ? ae->frame_size : 1024);
  return {};
}

}  // namespace

ScreenRecording::ScreenRecording() = default;
ScreenRecording::~ScreenRecording() { cancel(); }

Status ScreenRecording::start(const RecordingSettings& settings) {
  if (state_) return zarp::fail("a recording is already running");
  avdevice_register_all();
  av_log_set_level(AV_LOG_ERROR);  // the libraries' progress lines are not ours to print
  auto s = std::make_unique<State>();
  s->settings = settings;
  auto fail_av = [](const std::string& what, int code) -> Status { return zarp::fail(what + ": " + av_text(code)); };
  // The screen.
  const QString display = settings.display.isEmpty() ? qEnvironmentVariable("DISPLAY") : settings.display;
  const std::string url =
      QStringLiteral("%1+%2,%3").arg(display).arg(settings.area.x()).arg(settings.area.y()).toStdString();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "framerate", std::to_string(settings.fps).c_str(), 0);
  av_dict_set(&options, "video_size",
              QStringLiteral("%1x%2").arg(settings.area.width()).arg(settings.area.height()).toUtf8().constData(), 0);
  av_dict_set(&options, "draw_mouse", settings.cursor ? "1" : "0", 0);
  AVFormatContext* raw_in = nullptr;
  int code = avformat_open_input(&raw_in, url.c_str(), av_find_input_format("x11grab"), &options);
  av_dict_free(&options);
  if (code < 0) return fail_av("the screen could not be read", code);
  s->video_in.reset(raw_in);
  if (raw_in->nb_streams < 1) return zarp::fail("the screen gave no picture");
  const AVCodecParameters* vp = raw_in->streams[0]->codecpar;
  s->video_dec.reset(avcodec_alloc_context3(avcodec_find_decoder(vp->codec_id)));
  avcodec_parameters_to_context(s->video_dec.get(), vp);
  if ((code = avcodec_open2(s->video_dec.get(), avcodec_find_decoder(vp->codec_id), nullptr)) < 0)
    return fail_av("the screen's frames could not be read", code);
  // The file.
  if ((code = avformat_alloc_output_context2(&s->out, nullptr, "mov", settings.output.c_str())) < 0)
    return fail_av("the movie could not be made", code);
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) return zarp::fail("no H.264 encoder");
  s->video_enc.reset(avcodec_alloc_context3(h264));
  AVCodecContext* ve = s->video_enc.get();
  ve->width = vp->width & ~1;
  ve->height = vp->height & ~1;
  ve->pix_fmt = AV_PIX_FMT_YUV420P;
  ve->time_base = AVRational{1, settings.fps};
  ve->framerate = AVRational{settings.fps, 1};
  ve->gop_size = settings.fps * 2;
  if (s->out->oformat->flags & AVFMT_GLOBALHEADER) ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(ve->priv_data, "preset", "veryfast", 0);
  av_opt_set(ve->priv_data, "crf", "23", 0);
  if ((code = avcodec_open2(ve, h264, nullptr)) < 0) return fail_av("the H.264 encoder did not start", code);
  s->video_stream = avformat_new_stream(s->out, nullptr);
  avcodec_parameters_from_context(s->video_stream->codecpar, ve);
  s->video_stream->time_base = ve->time_base;
  s->scale = sws_getContext(vp->width, vp->height, static_cast<AVPixelFormat>(vp->format), ve->width, ve->height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // The sound: each source read as the server gives it, one AAC track.
  if (settings.audio_sources.size() > 2) return zarp::fail("at most two sound sources can be mixed");
  for (const std::string& source : settings.audio_sources) {
    auto sound = std::make_unique<SoundInput>();
    sound->source = source;
    AVFormatContext* a_in = nullptr;
    AVDictionary* a_options = nullptr;
    av_dict_set(&a_options, "sample_rate", "48000", 0);
    av_dict_set(&a_options, "channels", "2", 0);
    code = avformat_open_input(&a_in, source.c_str(), av_find_input_format("pulse"), &a_options);
    av_dict_free(&a_options);
    if (code < 0) return fail_av("the sound could not be read", code);
    sound->in.reset(a_in);
    avformat_find_stream_info(a_in, nullptr);
    if (a_in->nb_streams < 1) return zarp::fail("the sound server gave no samples");
    const AVCodecParameters* ap = a_in->streams[0]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(ap->codec_id);
    sound->dec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(sound->dec.get(), ap);
    if ((code = avcodec_open2(sound->dec.get(), decoder, nullptr)) < 0) return fail_av("the sound's samples", code);
    // The graph names a layout; the server's stream may only count channels.
    if (AVChannelLayout& layout = sound->dec->ch_layout; layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      const int channels = layout.nb_channels;
      av_channel_layout_uninit(&layout);
      av_channel_layout_default(&layout, channels);
    }
    s->sounds.push_back(std::move(sound));
  }
  if (!s->sounds.empty()) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    s->audio_enc.reset(avcodec_alloc_context3(aac));
    AVCodecContext* ae = s->audio_enc.get();
    ae->sample_rate = 48000;
    ae->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ae->ch_layout, 2);
    ae->bit_rate = 128000;
    ae->time_base = AVRational{1, 48000};
    if (s->out->oformat->flags & AVFMT_GLOBALHEADER) ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(ae, aac, nullptr)) < 0) return fail_av("the AAC encoder did not start", code);
    s->audio_stream = avformat_new_stream(s->out, nullptr);
    avcodec_parameters_from_context(s->audio_stream->codecpar, ae);
    s->audio_stream->time_base = ae->time_base;
    if (auto mixed = build_sound_graph(*s); !mixed.ok()) return mixed;
  }
  if ((code = avio_open(&s->out->pb, settings.output.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail_av("the movie file could not be written", code);
  if ((code = avformat_write_header(s->out, nullptr)) < 0) {
    std::error_code ignored;
    std::filesystem::remove(settings.output, ignored);
    return fail_av("the movie file could not be begun", code);
  }
  State* raw = s.get();
  raw->began = std::chrono::steady_clock::now();
  raw->video_thread = std::thread([raw] { raw->run_video(); });
  for (auto& sound : raw->sounds) {
    SoundInput* one = sound.get();
    one->thread = std::thread([raw, one] { raw->run_sound(*one); });
  }
  state_ = std::move(s);
  running_ = true;
  return {};
}

void ScreenRecording::finish() {
  if (!state_) return;
  state_->stopping = true;
  if (state_->video_thread.joinable()) state_->video_thread.join();
  for (auto& sound : state_->sounds)
    if (sound->thread.joinable()) sound->thread.join();
  // The inputs close now: the grab's connection and the sound server's streams.
  state_->video_in.reset();
  for (auto& sound : state_->sounds) sound->in.reset();
  running_ = false;
}

Result<std::filesystem::path> ScreenRecording::stop() {
  if (!state_) return zarp::fail("no recording is running");
  finish();
  state_->finish_sound();
  const int code = av_write_trailer(state_->out);
  const std::filesystem::path file = state_->settings.output;
  state_.reset();
  if (code < 0) return zarp::fail("the movie could not be finished: " + av_text(code));
  return file;
}

void ScreenRecording::cancel() {
  if (!state_) return;
  finish();
  const std::filesystem::path file = state_->settings.output;
  state_.reset();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

std::optional<std::string> default_monitor_source() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
  if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) return std::nullopt;
  const QString sink = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
  if (sink.isEmpty()) return std::nullopt;
  return (sink + QStringLiteral(".monitor")).toStdString();
}

std::vector<std::string> recording_sound_sources(bool systemAudio, bool microphone) {
  std::vector<std::string> sources;
  if (systemAudio)
    if (auto monitor = default_monitor_source()) sources.push_back(*monitor);
  if (microphone) sources.emplace_back("default");
  return sources;
}

}  // namespace zarp::capture
