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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>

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

// Where one source's sound stands in the take.
struct SoundStamp {
  AVFilterContext* feed = nullptr;  // the graph's buffer source for it
  int rate = 0;
  bool stamped = false;           // a batch has been stamped
  int64_t follows = 0;            // where the next batch begins when it follows on
  int64_t last_pts = 0;           // stamps only grow
  std::vector<AVFrame*> waiting;  // stamped before the file was ready
};

struct ScreenRecording::State {
  RecordingSettings settings;
  std::shared_ptr<SoundInputs> sound;
  AVFormatContext* out = nullptr;
  std::mutex write;  // the muxer is shared by the threads
  Input video_in;
  Codec video_dec, video_enc, audio_enc;
  AVStream *video_stream = nullptr, *audio_stream = nullptr;
  SwsContext* scale = nullptr;
  // The sound sources meet in one filter graph (resampled to the track's
  // rate, then mixed), fed by their reading threads under `mix`. Batches
  // are stamped as they come; until the file is ready they wait, so the
  // sound from the click on is kept.
  std::mutex mix;
  std::condition_variable heard;  // a batch was stamped
  std::vector<SoundStamp> stamps;
  AVFilterGraph* graph = nullptr;
  AVFilterContext* mixed = nullptr;  // the graph's sink
  bool writing = false;              // the file is ready for sound
  bool closed = false;               // the sound has been finished
  // The take's clock: pictures and sound are stamped with the time since.
  std::chrono::steady_clock::time_point began;
  // Where the take ends on it, in microseconds (none yet: the largest).
  std::atomic<int64_t> end_us{std::numeric_limits<int64_t>::max()};
  std::atomic<bool> stopping{false};
  std::string failure;  // why the take could not begin; set by its thread
  std::thread video_thread;

  ~State() {
    for (auto& stamp : stamps)
      for (AVFrame* frame : stamp.waiting) av_frame_free(&frame);
    sws_freeContext(scale);
    avfilter_graph_free(&graph);
    if (out != nullptr) {
      if (out->pb != nullptr) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  double since_began() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); }
  int64_t end_sample(int rate) const {
    const int64_t end = end_us;
    return end == std::numeric_limits<int64_t>::max() ? end : end * rate / 1000000;
  }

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

  Status open();

  // The take's thread: the opening, then the pictures until the end.
  void run() {
    if (auto opened = open(); !opened.ok()) {
      failure = opened.error();
      if (settings.failed) settings.failed(failure);
      return;
    }
    run_video();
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
    // Frames are stamped with the take's clock, as the sound is; one read
    // after the take's end is not part of it.
    while (!stopping) {
      if (av_read_frame(video_in.get(), packet) < 0) break;
      const double at = since_began();
      if (at * 1e6 > static_cast<double>(end_us.load())) break;
      if (avcodec_send_packet(video_dec.get(), packet) == 0) {
        while (avcodec_receive_frame(video_dec.get(), raw) == 0) {
          const int64_t pts = static_cast<int64_t>(at * settings.fps + 0.5);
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

  // One batch of a source, on its reading thread: stamped, cut at the
  // take's end, then mixed (or kept until the file is ready).
  void hear(std::size_t source, AVFrame* batch) {
    std::lock_guard lock(mix);
    if (closed) return;
    if (stamps.size() <= source) stamps.resize(source + 1);
    SoundStamp& stamp = stamps[source];
    stamp.rate = batch->sample_rate;
    batch->pts = stamp_batch(stamp, heard_at(stamp, *batch), batch->nb_samples);
    heard.notify_all();
    const int64_t end = end_sample(stamp.rate);
    if (batch->pts >= end) return;
    AVFrame* kept = av_frame_clone(batch);
    if (kept == nullptr) return;
    if (kept->pts + kept->nb_samples > end) kept->nb_samples = static_cast<int>(end - kept->pts);
    if (!writing) {
      stamp.waiting.push_back(kept);
      return;
    }
    feed(stamp, kept);
    encode_mixed();
  }

  void feed(SoundStamp& stamp, AVFrame* frame) {
    // A batch the graph refuses (it saw the source end) is only dropped.
    if (stamp.feed != nullptr && av_buffersrc_add_frame_flags(stamp.feed, frame, 0) < 0) av_frame_unref(frame);
    av_frame_free(&frame);
  }

  // Where a batch begins on the take's clock, in samples, taken to end as
  // it is read. (The sound server's own stamps are not used: a generated
  // source's can run a second and more away from the wall clock.)
  int64_t heard_at(const SoundStamp& stamp, const AVFrame& batch) const {
    return static_cast<int64_t>(since_began() * stamp.rate) - batch.nb_samples;
  }

  // A batch's stamp in samples. Steady sound is stamped by its count, each
  // batch right after the one before, so the reading thread's scheduling
  // (late by a few hundred milliseconds on a busy machine, then a burst)
  // never chops it. Where the count and the clock part by more than half a
  // second (the source paused, runs fast, or delivered a
  // backlog from before the take) the batch moves to where it was heard:
  // the graph's resampler fills the gap with silence or drops what
  // overlaps, and what comes before the take's start is dropped.
  static int64_t stamp_batch(SoundStamp& stamp, int64_t heard, int samples) {
    const int64_t rate = stamp.rate;
    int64_t pts = heard;
    if (stamp.stamped) {
      if (std::llabs(heard - stamp.follows) <= rate / 2) pts = stamp.follows;
      pts = std::max(pts, stamp.last_pts + 1);
    }
    stamp.stamped = true;
    stamp.last_pts = pts;
    stamp.follows = pts + samples;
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

  // The file is ready: the graph takes what waited, and every batch after.
  void begin_sound() {
    std::lock_guard lock(mix);
    writing = true;
    for (auto& stamp : stamps) {
      for (AVFrame* frame : stamp.waiting) feed(stamp, frame);
      stamp.waiting.clear();
    }
    encode_mixed();
  }

  // Silence of `count` samples at `pts` in the source's own format.
  AVFrame* silence(std::size_t source, int64_t pts, int64_t count) const {
    const AVCodecContext* dec = sound->decoder(source);
    AVFrame* frame = av_frame_alloc();
    frame->format = dec->sample_fmt;
    frame->sample_rate = dec->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
    frame->nb_samples = static_cast<int>(count);
    frame->pts = pts;
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      return nullptr;
    }
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, dec->ch_layout.nb_channels, dec->sample_fmt);
    return frame;
  }

  // The end of the sound at the take's end: each source's sound up to it
  // waited for (until `deadline`), what a source could not give by then
  // silent, every source closed in the graph, the encoder drained.
  void finish_sound(std::chrono::steady_clock::time_point deadline) {
    if (graph == nullptr) return;
    const std::size_t count = sound->count();
    std::unique_lock lock(mix);
    if (stamps.size() < count) stamps.resize(count);
    heard.wait_until(lock, deadline, [&] {
      for (std::size_t i = 0; i < count; ++i) {
        const int rate = sound->decoder(i)->sample_rate;
        if (!stamps[i].stamped || stamps[i].follows < end_sample(rate)) return false;
      }
      return true;
    });
    closed = true;
    for (std::size_t i = 0; i < count; ++i) {
      SoundStamp& stamp = stamps[i];
      const int64_t end = end_sample(sound->decoder(i)->sample_rate);
      const int64_t from = stamp.stamped ? stamp.follows : 0;
      if (from < end)
        if (AVFrame* quiet = silence(i, from, end - from)) feed(stamp, quiet);
      // A source the graph already saw end refuses a second end: nothing lost.
      if (stamp.feed != nullptr && av_buffersrc_add_frame_flags(stamp.feed, nullptr, 0) < 0) continue;
    }
    encode_mixed();
    write_packets(audio_enc.get(), audio_stream, nullptr);
  }

  // No batch reaches the take any more; the sources close when their last
  // owner lets them go.
  void let_sound_go() {
    if (!sound) return;
    {
      std::lock_guard lock(mix);
      closed = true;
    }
    sound->listen(nullptr);
    SoundInputs::closeLater(std::move(sound));
  }
};

namespace {

// source → aresample (the track's rate, silence for late starts and gaps)
// → amix when there are two → aformat (the encoder's samples) → sink.
// Under `mix`: the sources' threads feed it as soon as it is there.
Status build_sound_graph(ScreenRecording::State& s) {
  const std::size_t count = s.sound->count();
  if (s.stamps.size() < count) s.stamps.resize(count);
  const AVCodecContext* ae = s.audio_enc.get();
  s.graph = avfilter_graph_alloc();
  if (s.graph == nullptr) return zarp::fail("the sound could not be mixed");
  s.graph->nb_threads = 1;  // no worker threads of the graph's own
  char layout[64] = {};
  av_channel_layout_describe(&ae->ch_layout, layout, sizeof layout);
  const std::string format = std::string("aformat=sample_fmts=") + av_get_sample_fmt_name(ae->sample_fmt) +
                             ":sample_rates=" + std::to_string(ae->sample_rate) + ":channel_layouts=" + layout;
  std::string description;
  for (std::size_t i = 0; i < count; ++i)
    description += "[in" + std::to_string(i) + "]aresample=" + std::to_string(ae->sample_rate) +
                   ":async=1:first_pts=0[r" + std::to_string(i) + "];";
  for (std::size_t i = 0; i < count; ++i) description += "[r" + std::to_string(i) + "]";
  // Each source at a fixed share of the mix (amix's own normalising scales
  // the sources by how many have samples at that moment).
  if (count > 1) description += "amix=inputs=2:duration=longest:normalize=0:weights='0.5 0.5',";
  else description += "anull,";
  description += format + "[out]";

  const AVFilter* abuffer = avfilter_get_by_name("abuffer");
  const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
  AVFilterInOut* outputs = nullptr;  // the graph text's open inputs, fed by our sources
  for (std::size_t i = 0; i < count; ++i) {
    const AVCodecContext* dec = s.sound->decoder(i);
    char in_layout[64] = {};
    av_channel_layout_describe(&dec->ch_layout, in_layout, sizeof in_layout);
    const std::string args = "time_base=1/" + std::to_string(dec->sample_rate) +
                             ":sample_rate=" + std::to_string(dec->sample_rate) +
                             ":sample_fmt=" + av_get_sample_fmt_name(dec->sample_fmt) + ":channel_layout=" + in_layout;
    const std::string name = "in" + std::to_string(i);
    if (avfilter_graph_create_filter(&s.stamps[i].feed, abuffer, name.c_str(), args.c_str(), nullptr, s.graph) < 0)
      return zarp::fail("the sound could not be mixed");
    AVFilterInOut* link = avfilter_inout_alloc();
    link->name = av_strdup(name.c_str());
    link->filter_ctx = s.stamps[i].feed;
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

Status ScreenRecording::State::open() {
  auto fail_av = [](const std::string& what, int code) -> Status { return zarp::fail(what + ": " + av_text(code)); };
  // The screen first: its first frame is the take's first moment.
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
  video_in.reset(raw_in);
  if (raw_in->nb_streams < 1) return zarp::fail("the screen gave no picture");
  const AVCodecParameters* vp = raw_in->streams[0]->codecpar;
  video_dec.reset(avcodec_alloc_context3(avcodec_find_decoder(vp->codec_id)));
  avcodec_parameters_to_context(video_dec.get(), vp);
  if ((code = avcodec_open2(video_dec.get(), avcodec_find_decoder(vp->codec_id), nullptr)) < 0)
    return fail_av("the screen's frames could not be read", code);
  // The file.
  if ((code = avformat_alloc_output_context2(&out, nullptr, "mov", settings.output.c_str())) < 0)
    return fail_av("the movie could not be made", code);
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) return zarp::fail("no H.264 encoder");
  video_enc.reset(avcodec_alloc_context3(h264));
  AVCodecContext* ve = video_enc.get();
  ve->width = vp->width & ~1;
  ve->height = vp->height & ~1;
  ve->pix_fmt = AV_PIX_FMT_YUV420P;
  ve->time_base = AVRational{1, settings.fps};
  ve->framerate = AVRational{settings.fps, 1};
  ve->gop_size = settings.fps * 2;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(ve->priv_data, "preset", "veryfast", 0);
  av_opt_set(ve->priv_data, "crf", "23", 0);
  if ((code = avcodec_open2(ve, h264, nullptr)) < 0) return fail_av("the H.264 encoder did not start", code);
  video_stream = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(video_stream->codecpar, ve);
  video_stream->time_base = ve->time_base;
  scale = sws_getContext(vp->width, vp->height, static_cast<AVPixelFormat>(vp->format), ve->width, ve->height,
                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // The sound: one AAC track of the sources' mix. Sources opened ahead are
  // open already; a busy sound server gets a few seconds.
  if (sound) {
    if (auto failed = sound->waitOpen(10000)) return zarp::fail(*failed);
    if (sound->count() > 2) return zarp::fail("at most two sound sources can be mixed");
  }
  if (sound && sound->count() > 0) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    audio_enc.reset(avcodec_alloc_context3(aac));
    AVCodecContext* ae = audio_enc.get();
    ae->sample_rate = 48000;
    ae->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ae->ch_layout, 2);
    ae->bit_rate = 128000;
    ae->time_base = AVRational{1, 48000};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(ae, aac, nullptr)) < 0) return fail_av("the AAC encoder did not start", code);
    audio_stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(audio_stream->codecpar, ae);
    audio_stream->time_base = ae->time_base;
    std::lock_guard lock(mix);
    if (auto mixed_ok = build_sound_graph(*this); !mixed_ok.ok()) return mixed_ok;
  }
  if ((code = avio_open(&out->pb, settings.output.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail_av("the movie file could not be written", code);
  if ((code = avformat_write_header(out, nullptr)) < 0) {
    std::error_code ignored;
    std::filesystem::remove(settings.output, ignored);
    return fail_av("the movie file could not be begun", code);
  }
  if (graph != nullptr) begin_sound();
  return {};
}

ScreenRecording::ScreenRecording() = default;
ScreenRecording::~ScreenRecording() { cancel(); }

Status ScreenRecording::start(const RecordingSettings& settings) {
  if (state_) return zarp::fail("a recording is already running");
  if (settings.audio_sources.size() > 2) return zarp::fail("at most two sound sources can be mixed");
  avdevice_register_all();
  av_log_set_level(AV_LOG_ERROR);  // the libraries' progress lines are not ours to print
  auto s = std::make_shared<State>();
  s->settings = settings;
  s->sound = settings.sound;
  if (!s->sound && !settings.audio_sources.empty())
    s->sound = std::make_shared<SoundInputs>([sources = settings.audio_sources] { return sources; });
  s->settings.sound.reset();  // the take's own reference is `sound`
  s->began = std::chrono::steady_clock::now();
  State* raw = s.get();
  // From this moment on every batch belongs to the take.
  if (s->sound) s->sound->listen([raw](std::size_t source, AVFrame* batch) { raw->hear(source, batch); });
  raw->video_thread = std::thread([raw] { raw->run(); });
  state_ = std::move(s);
  running_ = true;
  return {};
}

void ScreenRecording::finish() {
  if (!state_) return;
  state_->stopping = true;
  if (state_->video_thread.joinable()) state_->video_thread.join();
  // The grab's connection closes now.
  state_->video_in.reset();
  running_ = false;
}

Result<std::filesystem::path> ScreenRecording::stop() {
  if (!state_) return zarp::fail("no recording is running");
  // The take ends now, for the picture and for the sound.
  const auto end = std::chrono::steady_clock::now();
  state_->end_us = std::chrono::duration_cast<std::chrono::microseconds>(end - state_->began).count();
  finish();
  const std::filesystem::path file = state_->settings.output;
  if (!state_->failure.empty()) {
    const std::string failure = state_->failure;
    state_->let_sound_go();
    state_.reset();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return zarp::fail(failure);
  }
  // A source's sound reaches us some time after it was heard: up to a
  // block of the source's (seconds for some) after the end.
  state_->finish_sound(end + std::chrono::seconds(3));
  state_->let_sound_go();
  const int code = av_write_trailer(state_->out);
  state_.reset();
  if (code < 0) return zarp::fail("the movie could not be finished: " + av_text(code));
  return file;
}

void ScreenRecording::cancel() {
  if (!state_) return;
  finish();
  state_->let_sound_go();
  const std::filesystem::path file = state_->settings.output;
  state_.reset();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace zarp::capture
