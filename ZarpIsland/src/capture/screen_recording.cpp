#include "capture/screen_recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QProcess>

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

struct ScreenRecording::State {
  RecordingSettings settings;
  AVFormatContext* out = nullptr;
  std::mutex write;  // the muxer is shared by the two threads
  Input video_in, audio_in;
  Codec video_dec, video_enc, audio_dec, audio_enc;
  AVStream *video_stream = nullptr, *audio_stream = nullptr;
  SwsContext* scale = nullptr;
  SwrContext* resample = nullptr;
  AVAudioFifo* fifo = nullptr;
  int64_t audio_samples = 0;
  std::atomic<bool> stopping{false};
  std::thread video_thread, audio_thread;

  ~State() {
    sws_freeContext(scale);
    swr_free(&resample);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
    if (out != nullptr) {
      if (out->pb != nullptr) avio_closep(&out->pb);
      avformat_free_context(out);
    }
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

  void run_video() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* raw = av_frame_alloc();
    AVFrame* yuv = av_frame_alloc();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = video_enc->width;
    yuv->height = video_enc->height;
    av_frame_get_buffer(yuv, 0);
    int64_t last_pts = -1;
    // Frames are stamped with the time since the take began, as the sound's
    // samples are counted from then: the grab's own clock starts with the
    // frames it read while its stream was probed.
    const auto began = std::chrono::steady_clock::now();
    while (!stopping) {
      if (av_read_frame(video_in.get(), packet) < 0) break;
      if (avcodec_send_packet(video_dec.get(), packet) == 0) {
        while (avcodec_receive_frame(video_dec.get(), raw) == 0) {
          const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
          const int64_t pts = static_cast<int64_t>(elapsed * settings.fps + 0.5);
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

  void run_audio() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* raw = av_frame_alloc();
    const int frame_size = audio_enc->frame_size > 0 ? audio_enc->frame_size : 1024;
    while (!stopping) {
      if (av_read_frame(audio_in.get(), packet) < 0) break;
      if (avcodec_send_packet(audio_dec.get(), packet) == 0) {
        while (avcodec_receive_frame(audio_dec.get(), raw) == 0) {
          uint8_t** converted = nullptr;
          const int capacity = swr_get_out_samples(resample, raw->nb_samples);
          av_samples_alloc_array_and_samples(&converted, nullptr, audio_enc->ch_layout.nb_channels, capacity,
                                             audio_enc->sample_fmt, 0);
          const int n = swr_convert(resample, converted, capacity, const_cast<const uint8_t**>(raw->extended_data),
                                    raw->nb_samples);
          if (n > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), n);
          av_freep(&converted[0]);
          av_freep(&converted);
          drain_fifo(frame_size, false);
        }
      }
      av_packet_unref(packet);
    }
    drain_fifo(frame_size, true);
    write_packets(audio_enc.get(), audio_stream, nullptr);
    av_frame_free(&raw);
    av_packet_free(&packet);
  }

  void drain_fifo(int frame_size, bool all) {
    while (av_audio_fifo_size(fifo) >= frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frame_size, av_audio_fifo_size(fifo));
      AVFrame* frame = av_frame_alloc();
      frame->nb_samples = n;
      frame->format = audio_enc->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &audio_enc->ch_layout);
      frame->sample_rate = audio_enc->sample_rate;
      av_frame_get_buffer(frame, 0);
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n);
      frame->pts = audio_samples;
      audio_samples += n;
      write_packets(audio_enc.get(), audio_stream, frame);
      av_frame_free(&frame);
    }
  }
};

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
  // The sound.
  if (settings.audio_source) {
    AVFormatContext* a_in = nullptr;
    AVDictionary* a_options = nullptr;
    av_dict_set(&a_options, "sample_rate", "48000", 0);
    av_dict_set(&a_options, "channels", "2", 0);
    code = avformat_open_input(&a_in, settings.audio_source->c_str(), av_find_input_format("pulse"), &a_options);
    av_dict_free(&a_options);
    if (code < 0) return fail_av("the sound could not be read", code);
    s->audio_in.reset(a_in);
    avformat_find_stream_info(a_in, nullptr);
    const AVCodecParameters* ap = a_in->streams[0]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(ap->codec_id);
    s->audio_dec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(s->audio_dec.get(), ap);
    if ((code = avcodec_open2(s->audio_dec.get(), decoder, nullptr)) < 0) return fail_av("the sound's samples", code);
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
    swr_alloc_set_opts2(&s->resample, &ae->ch_layout, ae->sample_fmt, ae->sample_rate, &s->audio_dec->ch_layout,
                        s->audio_dec->sample_fmt, s->audio_dec->sample_rate, 0, nullptr);
    if (s->resample == nullptr || swr_init(s->resample) < 0) return zarp::fail("the sound could not be converted");
    s->fifo = av_audio_fifo_alloc(ae->sample_fmt, ae->ch_layout.nb_channels, ae->sample_rate);
  }
  if ((code = avio_open(&s->out->pb, settings.output.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail_av("the movie file could not be written", code);
  if ((code = avformat_write_header(s->out, nullptr)) < 0) {
    std::error_code ignored;
    std::filesystem::remove(settings.output, ignored);
    return fail_av("the movie file could not be begun", code);
  }
  State* raw = s.get();
  raw->video_thread = std::thread([raw] { raw->run_video(); });
  if (raw->audio_in) raw->audio_thread = std::thread([raw] { raw->run_audio(); });
  state_ = std::move(s);
  running_ = true;
  return {};
}

void ScreenRecording::finish() {
  if (!state_) return;
  state_->stopping = true;
  if (state_->video_thread.joinable()) state_->video_thread.join();
  if (state_->audio_thread.joinable()) state_->audio_thread.join();
  // The inputs close now: the grab's connection and the sound server's stream.
  state_->video_in.reset();
  state_->audio_in.reset();
  running_ = false;
}

Result<std::filesystem::path> ScreenRecording::stop() {
  if (!state_) return zarp::fail("no recording is running");
  finish();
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

}  // namespace zarp::capture
