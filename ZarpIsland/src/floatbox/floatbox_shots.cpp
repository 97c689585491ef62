/*
 * Makes a screen picture into an attachment in one pass: text is read from the full-size pixels,
 * then a bounded JPEG and a small thumbnail are made from the same picture. framePixelsInPicture
 * supplies the area that can be read first, and the label functions write captions for regions and
 * recordings. The functions keep no state.
 */
#include "floatbox/floatbox_shots.h"

#include <QBuffer>

#include <cmath>

#include "floatbox/floatbox_text.h"
#include "platform_ocr/text_recognition.h"

namespace zarp::native_island::floatbox {

QString recognizePicture(const QImage& picture, std::chrono::milliseconds limit, std::optional<QRect> readFirst) {
  // The view holds a bare pointer into this converted copy, so the copy must live until
  // recognition returns. Rows may be padded, which is why the stride is passed along with the
  // width.
  const QImage pixels = picture.convertToFormat(QImage::Format_RGBA8888);
  const ocr::PixelImage view{pixels.constBits(), pixels.width(), pixels.height(),
                             static_cast<int>(pixels.bytesPerLine()), ocr::PixelLayout::rgba8888};
  std::optional<ocr::PixelBox> first;
  if (readFirst) first = ocr::PixelBox{readFirst->x(), readFirst->y(), readFirst->width(), readFirst->height()};
  return QString::fromStdString(ocr::recognizeText(view, limit, first));
}

std::optional<QRect> framePixelsInPicture(const QRect& frame, const QRect& screen, const QSize& pictureSize) {
  if (screen.isEmpty() || pictureSize.isEmpty()) return std::nullopt;
  const QRect shown = frame.intersected(screen);
  if (shown.isEmpty()) return std::nullopt;
  // The picture may hold more pixels than the screen has points.
  const double sx = static_cast<double>(pictureSize.width()) / screen.width();
  const double sy = static_cast<double>(pictureSize.height()) / screen.height();
  // For a screen at x 1920, 1920 wide, with a picture 3840 wide, the scale is 2 and a frame at x
  // 2020 lands on pixel 200. Rounding to whole pixels goes outward, so the result is cut to the
  // picture again.
  const QRectF at((shown.x() - screen.x()) * sx, (shown.y() - screen.y()) * sy, shown.width() * sx,
                  shown.height() * sy);
  return at.toAlignedRect().intersected(QRect(QPoint(0, 0), pictureSize));
}

QImage boundedPicture(const QImage& picture, int longest) {
  if (std::max(picture.width(), picture.height()) <= longest) return picture;
  // Both sides shrink by one factor: 3840 × 2160 bounded to 1568 gives 1568 × 882.
  return picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<FloatBoxShot> makeShot(const QImage& picture, int display, std::chrono::milliseconds recognitionLimit,
                                     std::optional<QRect> readFirst) {
  if (picture.isNull()) return std::nullopt;
  FloatBoxShot shot;
  shot.ocr = recognizePicture(picture, recognitionLimit, readFirst);
  QBuffer buffer(&shot.jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!boundedPicture(picture, kShotLongestSide)
           .convertToFormat(QImage::Format_RGB32)
           .save(&buffer, "JPEG", kShotJpegQuality))
    return std::nullopt;
  shot.thumbnail = boundedPicture(picture, kThumbnailLongestSide);
  if (shot.thumbnail.isNull()) return std::nullopt;
  shot.display = display;
  // The label stays unset, so shotCaption builds the caption from the display number and the
  // recognised text.
  shot.kind = QStringLiteral("screen");
  shot.frames = 0;
  return shot;
}

QString regionLabel(const QString& ocr, double width, double height, double scale, bool english) {
  const auto size =
      QStringLiteral("%1 × %2").arg(static_cast<long long>(width * scale)).arg(static_cast<long long>(height * scale));
  const auto n = visibleCharacterCount(ocr);
  if (n == 0) return english ? QStringLiteral("Region ") + size : QStringLiteral("区域 ") + size;
  return english ? QStringLiteral("Region %1 · %2 characters read").arg(size).arg(n)
                 : QStringLiteral("区域 %1 · 已识别 %2 字").arg(size).arg(n);
}

QString clockDuration(double seconds) {
  // Fractions are dropped, not rounded, and minutes never turn into hours: 75.9 gives 1:15 and
  // 3725 gives 62:05.
  const auto whole = static_cast<long long>(std::max(0.0, seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString recordingLabel(double seconds, int frames, bool english) {
  return english ? QStringLiteral("Recording %1 · %2 frames").arg(clockDuration(seconds)).arg(frames)
                 : QStringLiteral("录屏 %1 · %2 帧").arg(clockDuration(seconds)).arg(frames);
}

}  // namespace zarp::native_island::floatbox
