// Turning a picture of the screen into the float box's attachment: the text
// recognised in the full picture (at most 5 s), the picture sent to the
// model (JPEG, longest side 1568, never enlarged) and the box's thumbnail
// (longest side 160); and the captions of regions and recordings. Runs on a
// worker thread; needs no display.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

inline constexpr int kShotLongestSide = 1568;
inline constexpr int kShotJpegQuality = 80;
inline constexpr int kThumbnailLongestSide = 160;

// None when the picture is empty or does not encode. `readFirst` (the
// window in front, in the picture's pixels) has its text read before the
// rest of the picture, so a busy machine that cannot read a whole screen in
// the limit still gives the text that matters most.
std::optional<FloatBoxShot> makeShot(const QImage& picture, int display,
                                     std::chrono::milliseconds recognitionLimit = std::chrono::milliseconds(5000),
                                     std::optional<QRect> readFirst = std::nullopt);
// The text of a picture in reading order, empty when none was read in time.
QString recognizePicture(const QImage& picture, std::chrono::milliseconds limit,
                         std::optional<QRect> readFirst = std::nullopt);
// A window's frame on the root window as pixels of a picture of `screen`
// (the screen's geometry on the root window, `pictureSize` its picture);
// none when the two do not meet.
std::optional<QRect> framePixelsInPicture(const QRect& frame, const QRect& screen, const QSize& pictureSize);
// The picture scaled so that its longest side is at most `longest`.
QImage boundedPicture(const QImage& picture, int longest);
// "Region 200 × 100 · 14 characters read" (sizes in pixels: points times the scale).
QString regionLabel(const QString& ocr, double width, double height, double scale, bool english);
// 75 → "1:15"; negative counts as 0.
QString clockDuration(double seconds);
QString recordingLabel(double seconds, int frames, bool english);

}  // namespace zarp::native_island::floatbox
