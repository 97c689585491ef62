#include "floatbox/contact_sheet.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "clipboard/clip_video.h"
#include "floatbox/floatbox_shots.h"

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

std::vector<std::optional<double>> gifFrameDelays(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size < 13 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return {};
  auto colorTable = [](unsigned char packed) -> qsizetype {
    return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
  };
  qsizetype at = 13 + colorTable(data[10]);
  // Sub-blocks (a length byte, then that many bytes) up to the empty one.
  auto skipBlocks = [&](qsizetype from) -> qsizetype {
    while (from < size && data[from] != 0) from += 1 + data[from];
    return from < size ? from + 1 : -1;
  };
  std::vector<std::optional<double>> delays;
  std::optional<double> pending;
  while (at >= 0 && at < size) {
    const unsigned char kind = data[at];
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21 && at + 1 < size) {
      if (data[at + 1] == 0xF9 && at + 7 < size && data[at + 2] >= 4)
        pending = (data[at + 4] | (data[at + 5] << 8)) / 100.0;
      at = skipBlocks(at + 2);
    } else if (kind == 0x2C && at + 10 <= size) {
      delays.push_back(pending);
      pending.reset();
      at += 10 + colorTable(data[at + 9]);
      at = at < size ? skipBlocks(at + 1) : -1;  // past the LZW code size and the image data
    } else {
      break;  // not a block a GIF holds: stop with what was read
    }
  }
  return delays;
}

namespace {

QImage boundedFrame(const QImage& image, int maxPixel) { return boundedPicture(image, maxPixel); }

// One decoded frame at (or just after) `seconds`, as an RGB image.
// Through the clipboard's video module, which keeps FFmpeg out of the
// island's process until a movie is first read.
std::optional<FrameSamples> movieFrames(const QString& file, int maxFrames, int maxPixel) {
  const std::filesystem::path path(QFile::encodeName(file).toStdString());
  const auto probe = zarp::clip::probe_video(path, 0);
  if (!probe) return std::nullopt;
  FrameSamples found;
  found.duration = probe->duration;
  for (const double time : movieSampleTimes(probe->duration, maxFrames)) {
    const QImage image = zarp::clip::video_frame_at(path, time, maxPixel);
    if (!image.isNull()) found.frames.push_back({boundedFrame(image, maxPixel), time});
  }
  if (found.frames.empty()) return std::nullopt;
  return found;
}

// The frames are sampled while they are decoded: only the chosen ones are
// kept (made small at once), so memory stays bounded however long the GIF.
// The frame count and delays come from the file's own blocks, read through
// a mapping of the file rather than a copy.
std::optional<FrameSamples> animationFrames(const QString& file, int maxFrames, int maxPixel) {
  QImageReader reader(file);
  if (!reader.canRead()) return std::nullopt;
  // The delays as the file states them: Qt's reader cannot tell a delay of 0
  // (which counts as 0.02 s) from none (0.1 s), and carries one frame's delay
  // over to the next.
  QFile bytes(file);
  std::vector<std::optional<double>> stated;
  if (bytes.open(QIODevice::ReadOnly) && bytes.size() > 0) {
    if (uchar* mapped = bytes.map(0, bytes.size())) {
      stated = gifFrameDelays(
          QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(bytes.size())));
      bytes.unmap(mapped);
    }
  }
  int count = static_cast<int>(stated.size());
  if (count == 0) count = reader.imageCount();
  if (count <= 0) {
    // Neither the blocks nor the reader tell the count: one pass to count.
    QImageReader counter(file);
    for (count = 0; !counter.read().isNull();) ++count;
    if (count == 0) return std::nullopt;
  }
  const auto chosen = animationSampleIndices(count, maxFrames);
  FrameSamples samples;
  double clock = 0;
  std::size_t next = 0;  // the next chosen index
  int index = 0;
  while (true) {
    QImage image = reader.read();
    if (image.isNull()) break;
    std::optional<double> delay;
    if (static_cast<std::size_t>(index) < stated.size()) {
      delay = stated[static_cast<std::size_t>(index)];
    } else if (const int ms = reader.nextImageDelay(); ms > 0) {
      delay = ms / 1000.0;
    }
    if (next < chosen.size() && chosen[next] == index) {
      const QImage frame = boundedFrame(image, maxPixel);
      if (!frame.isNull()) samples.frames.push_back({frame, clock});
      ++next;
    }
    clock += animationDelay(delay);
    ++index;
  }
  if (samples.frames.empty()) return std::nullopt;
  samples.duration = clock;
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
