/*
 * Works out everything a preview shows that needs no window. `preview_body` comes first: it sorts
 * an entry into a case and reads the pixel size and scale from file headers. The other functions
 * take that body, or plain texts and sizes, and derive from them the content size, the bubble's
 * frame and outline, the title, the detail line and the target to open. No state is kept between
 * calls, so results depend on the arguments and, where a path is involved, on the file as it is at
 * that moment.
 */
#include "clipboard/clip_preview.h"

#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "clipboard/clip_capture.h"
#include "clipboard/clip_file_probe.h"
#include "clipboard/clip_video.h"
#include "clipboard/shelf_model.h"

namespace zarp::clip {

namespace {

std::string preview_pair(bool english, const std::string& en, const std::string& zh) { return english ? en : zh; }

QString trimmed_text(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// Gives the form the extension sets below are written in: "Movie.MP4" yields "mp4", and a name
// without an extension yields an empty string, which matches neither set.
std::string lowered_extension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return QString::fromStdString(ext).toLower().toStdString();
}

// An empty text, a malformed URL and a remote one such as an https address all answer none;
// percent escapes are decoded on the way to a path.
std::optional<std::filesystem::path> local_file_of(const std::string& url_text) {
  const QUrl url(QString::fromStdString(url_text));
  if (url_text.empty() || !url.isValid() || !url.isLocalFile()) return std::nullopt;
  return std::filesystem::path(url.toLocalFile().toStdString());
}

QSizeF or_zero(const std::optional<QSizeF>& size) { return size.value_or(QSizeF(0, 0)); }

}  // namespace

const char* preview_case_name(PreviewCase kind) {
  switch (kind) {
    case PreviewCase::image: return "image";
    case PreviewCase::video: return "video";
    case PreviewCase::file: return "file";
    case PreviewCase::text: return "text";
    case PreviewCase::link: return "link";
    case PreviewCase::color: return "color";
    case PreviewCase::secret: return "secret";
  }
  // Reached for a value outside the enumerators; the switch has no default, so a compiler can warn
  // when a new case is left out.
  return "text";
}

bool is_preview_video_extension(const std::string& e) {
  for (const char* v : {"mov", "mp4", "m4v", "avi", "mkv", "webm", "gif"})
    if (e == v) return true;
  return false;
}

bool is_preview_image_extension(const std::string& e) {
  for (const char* v : {"png", "jpg", "jpeg", "heic", "tiff", "tif", "webp", "bmp"})
    if (e == v) return true;
  return false;
}

std::optional<QSizeF> image_pixel_size(const std::filesystem::path& file) {
  const auto header = read_image_header(file);
  if (!header) return std::nullopt;
  return QSizeF(header->pixels);
}

std::optional<QSizeF> video_pixel_size(const std::filesystem::path& file) {
  // FFmpeg would wait on a FIFO: only a regular file is probed.
  if (!is_regular_file_here(file)) return std::nullopt;
  auto probe = probe_video(file, 0);
  // A zero or negative side would break the scaling in `content_size`, so it counts as no size at
  // all.
  if (!probe || probe->width <= 0 || probe->height <= 0) return std::nullopt;
  return QSizeF(probe->width, probe->height);
}

double image_scale(const std::filesystem::path& file) {
  const auto header = read_image_header(file);
  return header ? header->scale : 1;
}

// Binds the store's path lookup to this entry's id; callers that must not touch the store pass
// ready-made paths to the other overload.
PreviewBody preview_body(const ClipEntry& entry, const ClipStore& store) {
  return preview_body(entry, [&](std::size_t i) { return store.item_path(entry.id, i); });
}

// The body starts as text with a 0 × 0 size, and each branch changes just what it can prove. A
// file entry without a local URL and an image entry without a PNG representation therefore preview
// as text.
PreviewBody preview_body(const ClipEntry& entry, const std::function<std::filesystem::path(std::size_t)>& item_path) {
  PreviewBody body;
  switch (entry.kind) {
    case ClipKind::text: return body;
    case ClipKind::link: body.kind = PreviewCase::link; return body;
    case ClipKind::color: body.kind = PreviewCase::color; return body;
    case ClipKind::secret: body.kind = PreviewCase::secret; return body;
    case ClipKind::file: {
      // The first URL decides the preview, however many files were copied together.
      const auto file = local_file_of(entry.urls.empty() ? std::string() : entry.urls.front());
      if (!file) return body;
      body.file = *file;
      const std::string ext = lowered_extension(*file);
      QSizeF size(0, 0);
      if (is_preview_video_extension(ext)) {
        body.kind = PreviewCase::video;
        size = or_zero(video_pixel_size(*file));
      } else if (is_preview_image_extension(ext)) {
        body.kind = PreviewCase::image;
        // One header read serves both size and scale. An unreadable picture keeps the image case
        // with 0 × 0 and scale 1, which later gives the placeholder size and an empty detail.
        if (const auto header = read_image_header(*file)) {
          size = QSizeF(header->pixels);
          body.scale = header->scale;
        }
      } else {
        body.kind = PreviewCase::file;
      }
      body.width = size.width();
      body.height = size.height();
      return body;
    }
    case ClipKind::image: {
      for (std::size_t i = 0; i < entry.types.size(); ++i) {
        // The index into `types` is also the number of the stored representation, so `item_path`
        // must be asked with the same `i`. The first PNG wins.
        if (entry.types[i] != kPngType) continue;
        body.kind = PreviewCase::image;
        body.file = item_path(i);
        const auto header = read_image_header(body.file);
        const QSizeF size = header ? QSizeF(header->pixels) : QSizeF(0, 0);
        body.scale = header ? header->scale : 1;
        body.width = size.width();
        body.height = size.height();
        return body;
      }
      return body;
    }
  }
  return body;
}

// Cases without a picture have fixed sizes. Images and videos leave the switch and are measured
// from their pixels.
QSizeF content_size(const PreviewBody& body) {
  switch (body.kind) {
    case PreviewCase::text: return {560, 280};
    case PreviewCase::link: return {480, 110};
    case PreviewCase::color: return {360, 180};
    case PreviewCase::secret: return {440, 110};
    case PreviewCase::file: return {440, 150};
    case PreviewCase::image:
    case PreviewCase::video: break;
  }
  const bool image = body.kind == PreviewCase::image;
  // Also keeps the divisions by `w` and `h` below away from zero.
  if (body.width <= 0 || body.height <= 0) return image ? QSizeF(480, 300) : QSizeF(640, 360);
  // Pictures are taken at half their pixels (two pixels a point), shrunk to
  // fit 728 × 420, never enlarged, then held to the minimums.
  const double w = body.width / 2, h = body.height / 2;
  // An image of 2912 × 1000 pixels gives w = 1456 and h = 500; the ratios are 0.5 and 0.84, so s =
  // 0.5 and the content is 728 × 250. One of 100 × 100 stays at 50 × 50 and is then raised to 360
  // × 240. The minimums act on each side separately, so the result is a box for the picture and
  // need not have its proportions.
  const double s = std::min({1.0, 728 / w, 420 / h});
  return {std::max(w * s, 360.0), std::max(h * s, image ? 240.0 : 200.0)};
}

// Content of 480 × 300 gives a window of 496 × 384. With anchor_x = 100, card_top = 900 and a
// visible area starting at 0, x would be -148 and is moved to 8; y is 513, so the tip ends at 897.
PreviewPlacement place_preview(QSizeF content, double anchor_x, double card_top, const QRectF& visible) {
  const double width = content.width() + 2 * kPreviewSide;
  const double height = content.height() + kPreviewHeader + kPreviewFooter + kPreviewTail;
  double x = anchor_x - width / 2;
  x = std::max(x, visible.left() + 8);
  x = std::min(x, visible.right() - width - 8);  // the right margin wins on a narrow screen
  const double y = card_top - 3 - height;
  // The tail is measured after x was moved, so it still points at the card: 100 - 8 = 92 in that
  // example.
  return {QRectF(x, y, width, height), anchor_x - x};
}

// In a width of 496 a tail at 10 moves to 24 and one at 490 to 472. Below a width of 48 both
// limits cannot hold, and the right one wins.
double bubble_tail_centre(double tail, double width) { return std::min(std::max(tail, 24.0), width - 24); }

QPainterPath bubble_path(QSizeF size, double tail) {
  const QRectF body(0, 0, size.width(), size.height() - kPreviewTail);
  QPainterPath path;
  // With winding fill, an area covered by both the body and the tip would count as inside; the
  // default odd-even rule would cut it out.
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(body, 12, 12);
  const double x = bubble_tail_centre(tail, body.width());
  const double bottom = body.bottom();
  QPainterPath tip;
  // The tip is 22 px wide where it meets the body. Control points just 2 px below that edge make
  // its sides leave the body almost flat and then curve down to the point.
  tip.moveTo(x - 11, bottom);
  tip.quadTo(x - 3, bottom + 2, x, size.height());
  tip.quadTo(x + 3, bottom + 2, x + 11, bottom);
  tip.closeSubpath();
  path.addPath(tip);
  return path;
}

// The first plain-text representation wins, so the caller's order matters. Decoding and encoding
// again replaces malformed UTF-8, which keeps the later counts and the view on valid text. Without
// such a representation the entry's own preview text stands in.
std::string preview_full_text(const ClipEntry& entry, const std::vector<Representation>& reps) {
  for (const Representation& rep : reps)
    if (rep.first == kPlainType)
      return QString::fromUtf8(rep.second.data(), static_cast<qsizetype>(rep.second.size())).toStdString();
  return entry.preview;
}

// A copied file that turns out to be a video or picture is named after its content; a pasted
// picture and the remaining cases take the card's title.
std::string preview_title(const ClipEntry& entry, const PreviewBody& body, bool english) {
  if (body.kind == PreviewCase::video) return preview_pair(english, "Video", "视频");
  if (body.kind == PreviewCase::image && entry.kind == ClipKind::file) return preview_pair(english, "Image", "图片");
  return card_title({entry}, english);
}

// "#f80" becomes "ff8800" and reads as 255, 136, 0. "#11223344" has eight digits, so the colour
// bytes sit 8 bits higher: 0x11, 0x22, 0x33, with 0x44 as alpha.
std::optional<QColor> clip_color(const std::string& text) {
  QString digits = trimmed_text(text);
  if (digits.isEmpty()) return std::nullopt;
  digits = digits.mid(1).toLower();
  // Each short digit is doubled, so the rest of the function deals with two lengths.
  if (digits.size() == 3)
    digits = QString(digits[0]).repeated(2) + QString(digits[1]).repeated(2) + QString(digits[2]).repeated(2);
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  const int shift = digits.size() == 8 ? 8 : 0;
  QColor colour(static_cast<int>((value >> (16 + shift)) & 0xff), static_cast<int>((value >> (8 + shift)) & 0xff),
                static_cast<int>((value >> shift) & 0xff));
  if (digits.size() == 8) colour.setAlpha(static_cast<int>(value & 0xff));
  return colour;
}

// Counts grapheme clusters: an "e" followed by a combining accent is one character here, though it
// is two code points. The finder answers -1 past the end, which stops the loop.
long long character_count(const std::string& text) {
  const QString s = QString::fromStdString(text);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  long long n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

// With one decimal, 1500000 bytes read as "1.5 MB" in English.
std::string file_size_text(const std::filesystem::path& file, bool english) {
  const QFileInfo info(QString::fromStdString(file.string()));
  const qint64 size = info.exists() ? info.size() : 0;
  // Decimal units, as file managers show sizes.
  return QLocale(english ? QLocale::English : QLocale::Chinese)
      .formattedDataSize(size, 1, QLocale::DataSizeSIFormat)
      .toStdString();
}

std::string preview_detail(const ClipEntry& entry, const PreviewBody& body, const std::string& full_text,
                           bool english) {
  switch (body.kind) {
    case PreviewCase::image: {
      if (body.width <= 0 || body.height <= 0) return {};
      // Shows points, not pixels: 400 × 200 pixels at scale 2 give "200 × 100". Fractions are cut
      // off.
      const double s = body.scale;
      return std::to_string(static_cast<long long>(body.width / s)) + " \u00d7 " +
             std::to_string(static_cast<long long>(body.height / s));
    }
    case PreviewCase::video:
    case PreviewCase::file: return file_size_text(body.file, english);
    case PreviewCase::text: {
      const long long n = character_count(full_text);
      // Newlines separate lines, so "a\nb" has 3 characters and 2 lines, and an empty text still
      // has one line.
      const long long lines = 1 + std::count(full_text.begin(), full_text.end(), '\n');
      return english ? std::to_string(n) + " characters · " + std::to_string(lines) + " lines"
                     : std::to_string(n) + " 个字符 · " + std::to_string(lines) + " 行";
    }
    case PreviewCase::link: {
      const QUrl url(trimmed_text(entry.preview));
      // An address without a scheme, such as "example.com", parses as a relative path, so its host
      // is empty.
      return url.isValid() ? url.host().toStdString() : std::string();
    }
    case PreviewCase::color: return trimmed_text(entry.preview).toUpper().toStdString();
    case PreviewCase::secret:
      return preview_pair(english, "Masked; copying or pasting uses the original", "已打码，复制或粘贴时使用原文");
  }
  return {};
}

std::optional<std::string> preview_open_target(const ClipEntry& entry, const PreviewBody& body) {
  switch (body.kind) {
    case PreviewCase::image:
      // A pasted picture has no file of its own to name here; a copied picture file goes on to be
      // opened like other files.
      if (entry.kind != ClipKind::file) return std::nullopt;
      [[fallthrough]];
    case PreviewCase::video:
    case PreviewCase::file:
      return QUrl::fromLocalFile(QString::fromStdString(body.file.string())).toString().toStdString();
    case PreviewCase::link: {
      const QString address = trimmed_text(entry.preview);
      // Strict parsing refuses what the tolerant parser in `preview_detail` would repair. The
      // trimmed text itself is returned, so Qt's own rewriting of the address does not reach the
      // opener.
      const QUrl url(address, QUrl::StrictMode);
      if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
      return address.toStdString();
    }
    default: return std::nullopt;
  }
}

// An empty text also stands for a picture that could not be read.
std::string recognition_status(const std::string& text, bool english) {
  if (text.empty()) return preview_pair(english, "No text found", "没有识别出文字");
  const std::string n = std::to_string(character_count(text));
  return english ? "Copied " + n + " recognized characters" : "已复制识别出的 " + n + " 个字";
}

}  // namespace zarp::clip
