/*
 * Makes a GIF or a trimmed copy beside a finished movie with FFmpeg, and reads a movie's length
 * and picture size. The GIF path decodes the pictures, runs them through one filter graph and
 * encodes what comes out; the trim path copies packets and only shifts their times. Both fill a
 * temporary file and hand it to place(), which moves it to a free name once its trailer is written
 * and the file closed. The FFmpeg objects hang on one Closer per call, while a temporary file
 * already opened has to be removed by the code that gives up.
 */
#include "capture/movie_exports.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "capture/capture_files.h"
#include "zarp/base/fs.h"

namespace zarp::capture {

namespace {

// Owns the contexts of one export, so that each return, early or late, frees them. The members
// start null and FFmpeg's free functions accept null, so it does not matter how far the setup got.
// The output's file is closed before its context goes; avio_closep leaves `pb` null, so an export
// that has closed it already does not close it twice.
struct Closer {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  AVCodecContext* dec = nullptr;
  AVCodecContext* enc = nullptr;
  AVFilterGraph* graph = nullptr;
  ~Closer() {
    avfilter_graph_free(&graph);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    if (in != nullptr) avformat_close_input(&in);
    if (out != nullptr) {
      if (out->pb != nullptr) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

// Adds to the whole name instead of replacing its extension: "clip.gif" in process 4321 becomes
// "clip.gif.part-4321.gif". It stays in the target's folder, so the last step is a rename and not
// a copy.
std::filesystem::path part_name(const std::filesystem::path& beside, const char* ext) {
  std::filesystem::path part = beside;
  part += ".part-" + std::to_string(::getpid()) + ext;
  return part;
}

// The finished temporary file moved to the first free name.
std::optional<std::filesystem::path> place(const std::filesystem::path& part, const std::filesystem::path& wanted) {
  // Both names of the rename are given relative to this one directory handle. Without it nothing
  // can be placed, so the temporary file goes too.
  const int dir = ::open(wanted.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::error_code ignored;
  if (dir < 0) {
    std::filesystem::remove(part, ignored);
    return std::nullopt;
  }
  // Another program may take the name between unique_in and the rename. The rename then fails
  // instead of replacing that file, and the next turn asks for a new name. After 100 failures the
  // finished work is dropped.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto target = unique_in(wanted.parent_path(), QString::fromStdString(wanted.filename().string()));
    if (rename_no_replace(dir, part.filename().string(), dir, target.filename().string()).ok()) {
      ::close(dir);
      return target;
    }
  }
  ::close(dir);
  std::filesystem::remove(part, ignored);
  return std::nullopt;
}

// Gives the encoder one frame and writes the packets it has ready, which may be none. A null frame
// ends its input and drains what it still holds; after that it takes no more frames.
bool encode(AVCodecContext* enc, AVFormatContext* out, AVStream* stream, AVFrame* frame) {
  if (avcodec_send_frame(enc, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(enc, packet) == 0) {
    // The encoder counts in its own time base, while the muxer may have chosen another when the
    // header was written. With 1/15 and 1/100, frame 3 goes from 3 to 20, both 0.2 seconds.
    av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
    packet->stream_index = stream->index;
    av_interleaved_write_frame(out, packet);
  }
  av_packet_free(&packet);
  return true;
}

}  // namespace

// The container's length is in millionths of a second, so 2500000 gives 2.5. An unknown length is
// a negative number there, and the test for more than zero turns it into no result.
std::optional<double> movie_duration(const std::filesystem::path& movie) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, movie.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  std::optional<double> out;
  if (avformat_find_stream_info(in, nullptr) >= 0 && in->duration > 0)
    out = static_cast<double>(in->duration) / AV_TIME_BASE;
  avformat_close_input(&in);
  return out;
}

// Read from the stream's parameters, so no picture is decoded for it.
QSize movie_pixel_size(const std::filesystem::path& movie) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, movie.c_str(), nullptr, nullptr) < 0) return {};
  QSize size;
  if (avformat_find_stream_info(in, nullptr) >= 0) {
    const int vs = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs >= 0) size = QSize(in->streams[vs]->codecpar->width, in->streams[vs]->codecpar->height);
  }
  avformat_close_input(&in);
  return size;
}

std::optional<std::filesystem::path> makeGIF(const std::filesystem::path& movie) {
  av_log_set_level(AV_LOG_ERROR);
  const auto duration = movie_duration(movie);
  if (!duration || !std::isfinite(*duration) || *duration <= 0) return std::nullopt;
  // Rounded down, but at least one frame: 2.5 seconds give 37, and 0.05 seconds give 1 instead of
  // 0.
  const int frames = std::max(1, static_cast<int>(*duration * 15));
  Closer c;
  if (avformat_open_input(&c.in, movie.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  if (avformat_find_stream_info(c.in, nullptr) < 0) return std::nullopt;
  const int vs = av_find_best_stream(c.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vs < 0) return std::nullopt;
  const AVStream* video = c.in->streams[vs];
  // A movie of a codec this FFmpeg cannot decode gives no GIF, not a crash.
  const AVCodec* decoder = avcodec_find_decoder(video->codecpar->codec_id);
  if (decoder == nullptr) return std::nullopt;
  c.dec = avcodec_alloc_context3(decoder);
  if (c.dec == nullptr || avcodec_parameters_to_context(c.dec, video->codecpar) < 0) return std::nullopt;
  if (avcodec_open2(c.dec, decoder, nullptr) < 0) return std::nullopt;
  // fps → the first n frames → within 800 × 800, never enlarged → one palette
  // for the whole.
  c.graph = avfilter_graph_alloc();
  // The graph has to know the pictures' size, format and time base before the first one arrives.
  // The time base is the stream's, as the decoded frames' times count in it.
  const std::string source_args = "video_size=" + std::to_string(c.dec->width) + "x" + std::to_string(c.dec->height) +
                                  ":pix_fmt=" + std::to_string(c.dec->pix_fmt) +
                                  ":time_base=" + std::to_string(video->time_base.num) + "/" +
                                  std::to_string(video->time_base.den) + ":pixel_aspect=1/1";
  AVFilterContext *source = nullptr, *sink = nullptr;
  if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", source_args.c_str(), nullptr,
                                   c.graph) < 0 ||
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, c.graph) < 0)
    return std::nullopt;
  // Named from the outside of the chain: `outputs` is the open end of the source that feeds the
  // chain, `inputs` the sink that takes its result.
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink;
  // The last picture held to the movie's whole length (its sound may run a
  // little longer), then exactly n frames.
  const std::string chain = "fps=15,tpad=stop_mode=clone:stop=-1,trim=end_frame=" + std::to_string(frames) +
                            ",scale=w='min(800,iw)':h='min(800,ih)':force_original_aspect_ratio=decrease:flags=lanczos,"
                            "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse";
  // Parsing may leave unlinked ends in the two lists, so they are freed whether it worked or not.
  // Configuring the graph settles the picture size that the encoder asks for below.
  const int parsed = avfilter_graph_parse_ptr(c.graph, chain.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (parsed < 0 || avfilter_graph_config(c.graph, nullptr) < 0) return std::nullopt;
  std::filesystem::path wanted = movie;
  wanted.replace_extension(".gif");
  const std::filesystem::path part = part_name(wanted, ".gif");
  if (avformat_alloc_output_context2(&c.out, nullptr, "gif", part.c_str()) < 0) return std::nullopt;
  const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
  c.enc = avcodec_alloc_context3(gif);
  // The size after scaling, not the movie's: 1600 × 1200 comes out as 800 × 600, and 640 × 360
  // stays as it is.
  c.enc->width = av_buffersink_get_w(sink);
  c.enc->height = av_buffersink_get_h(sink);
  c.enc->pix_fmt = AV_PIX_FMT_PAL8;
  c.enc->time_base = AVRational{1, 15};
  if (avcodec_open2(c.enc, gif, nullptr) < 0) return std::nullopt;
  AVStream* stream = avformat_new_stream(c.out, nullptr);
  avcodec_parameters_from_context(stream->codecpar, c.enc);
  stream->time_base = c.enc->time_base;
  std::error_code ignored;
  if (avio_open(&c.out->pb, part.c_str(), AVIO_FLAG_WRITE) < 0) return std::nullopt;
  AVDictionary* mux = nullptr;
  // To the GIF muxer 0 means repeating without end, not playing once.
  av_dict_set(&mux, "loop", "0", 0);
  if (avformat_write_header(c.out, &mux) < 0) {
    av_dict_free(&mux);
    std::filesystem::remove(part, ignored);
    return std::nullopt;
  }
  av_dict_free(&mux);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* filtered = av_frame_alloc();
  // Numbers the frames in the encoder's units of 1/15 second, so frame 15 starts at one second. At
  // the end it also tells whether there was any frame.
  int64_t next = 0;
  // Takes what the graph can give now. The palette is ready only when palettegen's input has
  // ended, so until then this finds nothing and the graph holds the pictures back.
  auto pull = [&] {
    while (av_buffersink_get_frame(sink, filtered) >= 0) {
      filtered->pts = next++;
      encode(c.enc, c.out, stream, filtered);
      av_frame_unref(filtered);
    }
  };
  while (av_read_frame(c.in, packet) >= 0) {
    if (packet->stream_index == vs && avcodec_send_packet(c.dec, packet) == 0)
      while (avcodec_receive_frame(c.dec, frame) == 0) {
        if (av_buffersrc_add_frame(source, frame) < 0) break;
        pull();
      }
    av_packet_unref(packet);
  }
  // A null packet ends the decoder's input, and it then hands out the pictures it kept for
  // reordering. Without this the movie's last frames could be lost.
  avcodec_send_packet(c.dec, nullptr);
  while (avcodec_receive_frame(c.dec, frame) == 0)
    if (av_buffersrc_add_frame(source, frame) < 0) break;
  // The null frame ends the graph's input. Only then can tpad repeat the last picture up to the
  // frame count and the palette be finished, so this pull may bring the whole GIF.
  if (av_buffersrc_add_frame(source, nullptr) >= 0) pull();
  encode(c.enc, c.out, stream, nullptr);
  av_frame_free(&filtered);
  av_frame_free(&frame);
  av_packet_free(&packet);
  const bool finished = av_write_trailer(c.out) >= 0 && next > 0;
  // Closed before the file is moved or removed, so that buffered bytes reach it under its
  // temporary name.
  avio_closep(&c.out->pb);
  if (!finished) {
    std::filesystem::remove(part, ignored);
    return std::nullopt;
  }
  return place(part, wanted);
}

std::optional<std::filesystem::path> trim_movie(const std::filesystem::path& movie, double start, double end) {
  // Written as a negation so that a NaN in either time is refused too.
  if (!(end > start) || start < 0) return std::nullopt;
  Closer c;
  if (avformat_open_input(&c.in, movie.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  if (avformat_find_stream_info(c.in, nullptr) < 0) return std::nullopt;
  const std::filesystem::path wanted = movie.parent_path() / (movie.stem().string() + " trimmed.mov");
  const std::filesystem::path part = part_name(wanted, ".mov");
  if (avformat_alloc_output_context2(&c.out, nullptr, "mov", part.c_str()) < 0) return std::nullopt;
  // The streams are made in the input's order, so a packet's stream index fits both files.
  for (unsigned i = 0; i < c.in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(c.out, nullptr);
    avcodec_parameters_copy(s->codecpar, c.in->streams[i]->codecpar);
    // The tag belongs to the source's container; zero lets the mov muxer pick its own for the
    // codec.
    s->codecpar->codec_tag = 0;
    s->time_base = c.in->streams[i]->time_base;
  }
  std::error_code ignored;
  if (avio_open(&c.out->pb, part.c_str(), AVIO_FLAG_WRITE) < 0) return std::nullopt;
  if (avformat_write_header(c.out, nullptr) < 0) {
    std::filesystem::remove(part, ignored);
    return std::nullopt;
  }
  // From the key frame before `start`: those packets come before the
  // range's zero, and the movie's edit list shows the range alone.
  av_seek_frame(c.in, -1, static_cast<int64_t>(start * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
  AVPacket* packet = av_packet_alloc();
  bool wrote = false;
  while (av_read_frame(c.in, packet) >= 0) {
    const AVStream* in = c.in->streams[packet->stream_index];
    AVStream* out = c.out->streams[packet->stream_index];
    // The range in this stream's units. With a time base of 1/600, a start of 2 seconds is 1200: a
    // packet at 1500 moves to 300, and a key frame at 900 moves to −300.
    const int64_t offset = av_rescale_q(static_cast<int64_t>(start * AV_TIME_BASE), AV_TIME_BASE_Q, in->time_base);
    const int64_t stop = av_rescale_q(static_cast<int64_t>(end * AV_TIME_BASE), AV_TIME_BASE_Q, in->time_base);
    const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Skips and reads on instead of stopping, because packets of the other streams, or reordered
    // pictures, that belong in the range may still follow.
    if (when >= stop) {
      av_packet_unref(packet);
      continue;
    }
    const bool video = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // With an offset of 1200, sound from 1100 lasting 100 is dropped, and sound from 1150 lasting
    // 100 is kept. Early video stays, since pictures within the range are decoded from it.
    if (!video && when + packet->duration <= offset) {  // sound before the range
      av_packet_unref(packet);
      continue;
    }
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= offset;
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    // The byte position was that of the old file; −1 says it is unknown.
    packet->pos = -1;
    // The write stands left of the ||, so it runs for each packet. With `wrote` first, nothing
    // would be written after the first success.
    wrote = av_interleaved_write_frame(c.out, packet) >= 0 || wrote;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  const bool finished = av_write_trailer(c.out) >= 0 && wrote;
  avio_closep(&c.out->pb);
  if (!finished) {
    std::filesystem::remove(part, ignored);
    return std::nullopt;
  }
  return place(part, wanted);
}

}  // namespace zarp::capture
