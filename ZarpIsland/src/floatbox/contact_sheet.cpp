#include "floatbox/contact_sheet.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>

#include "floatbox/floatbox_shots.h"
#include "shared/padded_scale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zarp::native_island::floatbox {

std::vector<double> movieSampleTimes(double duration, int maxFrames) {
  if (!std::isfinite(duration) || duration <= 0) return {};
  const int n = std::max(1, std::min(maxFrames, static_cast<int>(std::floor(duration * 2))));
  std::vector<double> times;
  for (int i = 0; i < n; ++i) times.push_back(duration * (i + 0.5) / n);
  return times;
}

std::vector<int> animationSampleIndices(int count, int maxFrames) {
  const int m = std::min(count, maxFrames);
  std::set<int> chosen;
  for (int j = 0; j < m; ++j) chosen.insert(static_cast<int>(std::floor((j + 0.5) / m * count)));
  return {chosen.begin(), chosen.end()};
}

double animationDelay(std::optional<double> seconds) {
  if (!seconds) return 0.1;
  return *seconds <= 0.02 ? 0.02 : *seconds;
}

namespace {

QImage boundedFrame(const QImage& image, int maxPixel) { return boundedPicture(image, maxPixel); }

// One decoded frame at (or just after) `seconds`, as an RGB image.
std::optional<QImage> movieFrameAt(AVFormatContext* format, int stream, AVCodecContext* codec, double seconds) {
  const AVStream* video = format->streams[stream];
  const auto target = static_cast<std::int64_t>(seconds / av_q2d(video->time_base));
  if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
  avcodec_flush_buffers(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::optional<QImage> result;
  while (!result && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
      while (avcodec_receive_frame(codec, frame) >= 0) {
        const auto when = frame->best_effort_timestamp;
        if (when != AV_NOPTS_VALUE && when < target) continue;  // still before the wanted time
        SwsContext* scale =
            sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scale == nullptr) break;
        QImage image(frame->width, frame->height, QImage::Format_RGB888);
        const bool scaled = scale_into(scale, frame, AV_PIX_FMT_RGB24, frame->width, frame->height, image.bits(),
                                       image.bytesPerLine(), static_cast<std::size_t>(frame->width) * 3);
        sws_freeContext(scale);
        if (scaled) result = image;
        break;
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  return result;
}

std::optional<FrameSamples> movieFrames(const QString& file, int maxFrames, int maxPixel) {
  AVFormatContext* format = nullptr;
  const QByteArray path = QFile::encodeName(file);
  if (avformat_open_input(&format, path.constData(), nullptr, nullptr) < 0) return std::nullopt;
  std::optional<FrameSamples> samples;
  const AVCodec* decoder = nullptr;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    double duration = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0;
    if (stream >= 0 && decoder != nullptr) {
      const AVStream* video = format->streams[stream];
      if (video->duration > 0) duration = static_cast<double>(video->duration) * av_q2d(video->time_base);
      AVCodecContext* codec = avcodec_alloc_context3(decoder);
      if (codec != nullptr && avcodec_parameters_to_context(codec, video->codecpar) >= 0 &&
          avcodec_open2(codec, decoder, nullptr) >= 0) {
        FrameSamples found;
        found.duration = duration;
        for (const double time : movieSampleTimes(duration, maxFrames)) {
          if (auto image = movieFrameAt(format, stream, codec, time))
            found.frames.push_back({boundedFrame(*image, maxPixel), time});
        }
        if (!found.frames.empty()) samples = std::move(found);
      }
      avcodec_free_context(&codec);
    }
  }
  avformat_close_input(&format);
  return samples;
}

std::optional<FrameSamples> animationFrames(const QString& file, int maxFrames, int maxPixel) {
  QImageReader reader(file);
  if (!reader.canRead()) return std::nullopt;
  std::vector<QImage> images;
  std::vector<double> starts;
  double clock = 0;
  while (true) {
    QImage image = reader.read();
    if (image.isNull()) break;
    const int delay = reader.nextImageDelay();  // milliseconds; 0 when the frame gives none
    starts.push_back(clock);
    clock += animationDelay(delay > 0 ? std::optional<double>(delay / 1000.0) : std::nullopt);
    images.push_back(std::move(image));
  }
  if (images.empty()) return std::nullopt;
  FrameSamples samples;
  samples.duration = clock;
  for (const int index : animationSampleIndices(static_cast<int>(images.size()), maxFrames)) {
    const QImage frame = boundedFrame(images[static_cast<std::size_t>(index)], maxPixel);
    if (!frame.isNull()) samples.frames.push_back({frame, starts[static_cast<std::size_t>(index)]});
  }
  if (samples.frames.empty()) return std::nullopt;
  return samples;
}

}  // namespace

std::optional<FrameSamples> extractFrames(const QString& file, int maxFrames, int maxPixel) {
  if (QFileInfo(file).suffix().toLower() == QLatin1String("gif")) return animationFrames(file, maxFrames, maxPixel);
  return movieFrames(file, maxFrames, maxPixel);
}

ContactSheet makeContactSheet(const QString& file, int maxFrames, int columns, int cellWidth) {
  columns = std::max(columns, 1);
  const auto samples = extractFrames(file, maxFrames, 2 * cellWidth);
  if (!samples || samples->frames.empty()) return {};
  const int n = static_cast<int>(samples->frames.size());
  const int rows = (n + columns - 1) / columns;
  const QImage& first = samples->frames.front().image;
  const int cell = static_cast<int>(std::lround(static_cast<double>(first.height()) * cellWidth / first.width()));
  const int width = cellWidth * std::min(n, columns);
  const int height = cell * rows;
  QImage sheet(width, height, QImage::Format_RGB32);
  sheet.fill(Qt::black);
  {
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    for (int i = 0; i < n; ++i) {
      const int x = cellWidth * (i % columns);
      const int y = cell * (i / columns);
      painter.drawImage(QRectF(x + 1, y + 1, cellWidth - 2, cell - 2),
                        samples->frames[static_cast<std::size_t>(i)].image);
      const QString stamp = clockDuration(samples->frames[static_cast<std::size_t>(i)].time);
      const double textWidth = painter.fontMetrics().horizontalAdvance(stamp);
      QPainterPath plate;
      plate.addRoundedRect(QRectF(x + 6, y + 6, textWidth + 12, 22), 5, 5);
      painter.fillPath(plate, QColor(0, 0, 0, 178));
      painter.setPen(Qt::white);
      painter.drawText(QRectF(x + 12, y + 8, textWidth + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, stamp);
    }
  }
  ContactSheet result;
  QBuffer buffer(&result.jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!sheet.save(&buffer, "JPEG", 75)) return {};
  result.thumbnail =
      sheet.scaled(160, std::max(1, height * 160 / width), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  result.frameCount = n;
  result.duration = samples->duration;
  return result;
}

}  // namespace zarp::native_island::floatbox
