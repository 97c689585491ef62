// Text recognition of screen pictures (screenshots, marked regions, copied
// images) through Tesseract with the Chinese (simplified, traditional) and
// English models. Plain C++, no display: the float box's attachments and the
// clipboard preview both call it from a worker thread.
//
// Reading order: lines whose top edges lie within 2% of the picture's height
// of each other count as one row and read left to right; rows read top to
// bottom. A call waits at most the given limit; the recognition it started
// is then cancelled and ends on its own thread. A part of the picture named
// to be read first (the window in front on a whole screen) is read first,
// the rest after it in what time is left: when the limit passes, the text of
// the parts done is the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarp::native_island::ocr {

// The languages, in the order the engine prefers them.
inline constexpr const char* kRecognitionLanguages = "chi_sim+chi_tra+eng";
// How long a caller waits by default.
inline constexpr std::chrono::milliseconds kRecognitionLimit{5000};
// Two lines whose top edges differ by at most this share of the picture's
// height are on one row.
inline constexpr double kSameRowTolerance = 0.02;

enum class PixelLayout {
  gray8,     // one byte per pixel
  rgb888,    // R, G, B
  rgba8888,  // R, G, B, A in memory (QImage::Format_RGBA8888, RGBX8888)
  bgra8888,  // B, G, R, A in memory (QImage::Format_ARGB32 and RGB32 on little-endian machines)
};

// Pixels that the caller owns for the duration of the call.
struct PixelImage {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  PixelLayout layout = PixelLayout::rgba8888;
};

// A rectangle of the picture's pixels (origin top left).
struct PixelBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// One recognised line and its box in the picture's pixels (origin top left).
struct RecognizedLine {
  std::string text;
  int left = 0;
  int top = 0;
};

// The lines' texts in reading order (above), for a picture `imageHeight`
// pixels high. The order is the same whatever order the lines come in.
std::vector<std::string> readingOrder(std::vector<RecognizedLine> lines, int imageHeight);

// Tesseract sets the Chinese models' characters apart with spaces; a space
// with a Han, kana or full-width character on both sides goes, every other
// space stays.
std::string closeCjkGaps(const std::string& text);

// Loads the models into an engine kept for the next call, once per process,
// on the calling thread (later calls return at once). Loading the three
// models takes about as long as reading a full screen: the float box starts
// this on a worker thread when it is switched on, so its first question
// does not wait for it.
void preloadRecognition();

// The recognised text of the picture, its lines joined by "\n" in reading
// order; empty when nothing was read, the picture is empty, or the limit
// passed before the first part was read (counted from when the models are
// read). `first`, clipped to the picture, is read before the rest.
std::string recognizeText(const PixelImage& image, std::chrono::milliseconds limit = kRecognitionLimit,
                          std::optional<PixelBox> first = std::nullopt);

// The same for an encoded picture (PNG, JPEG, GIF, BMP, TIFF, WebP as the
// system's Leptonica reads them); empty for bytes that do not decode.
std::string recognizeEncodedImage(std::span<const std::uint8_t> bytes,
                                  std::chrono::milliseconds limit = kRecognitionLimit);

}  // namespace zarp::native_island::ocr
