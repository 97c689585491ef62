#include "platform_ocr/text_recognition.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace zarp::native_island::ocr {

namespace {

// Reading-order comparison: a line whose top edge is higher by more than the
// tolerance comes first; on one row the line further left does.
bool readsBefore(const RecognizedLine& a, const RecognizedLine& b, int imageHeight) {
  const double height = imageHeight > 0 ? static_cast<double>(imageHeight) : 1.0;
  const double difference = (static_cast<double>(b.top) - static_cast<double>(a.top)) / height;
  if (difference > kSameRowTolerance) return true;
  if (-difference > kSameRowTolerance) return false;
  return a.left < b.left;
}

// The same-row tolerance makes the comparison intransitive (three lines
// drifting by 1.5% each), which std::sort does not allow; insertion sorting
// is well-defined for any comparison and stable. Screens hold hundreds of
// lines at most.
void insertionSortLines(std::vector<RecognizedLine>& lines, int imageHeight) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && readsBefore(lines[i], lines[j - 1], imageHeight)) --j;
    if (j != i)
      std::rotate(lines.begin() + static_cast<std::ptrdiff_t>(j), lines.begin() + static_cast<std::ptrdiff_t>(i),
                  lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

char32_t decodeAt(const std::string& text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  length = 1;
  if (byte < 0x80) return byte;
  int extra = 0;
  char32_t value = 0;
  if ((byte & 0xE0) == 0xC0) {
    extra = 1;
    value = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    extra = 2;
    value = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    extra = 3;
    value = byte & 0x07;
  } else {
    return 0xFFFD;
  }
  if (at + static_cast<std::size_t>(extra) >= text.size()) return 0xFFFD;
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (next & 0x3F);
  }
  length = static_cast<std::size_t>(extra) + 1;
  return value;
}

bool isWideCharacter(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) ||  // CJK punctuation, kana
         (c >= 0x3400 && c <= 0x4DBF) ||  // extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

// Initialised engines kept for the next call: loading the three models costs
// more than recognising a small picture. Each engine serves one call at a time.
class EnginePool {
 public:
  std::unique_ptr<tesseract::TessBaseAPI> take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto engine = std::move(idle_.back());
        idle_.pop_back();
        return engine;
      }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(nullptr, kRecognitionLanguages, tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    engine->SetVariable("debug_file", "/dev/null");
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
  }
  void give(std::unique_ptr<tesseract::TessBaseAPI> engine) {
    engine->Clear();
    std::lock_guard lock(mutex_);
    if (idle_.size() < kKept) idle_.push_back(std::move(engine));
  }

 private:
  static constexpr std::size_t kKept = 2;
  std::mutex mutex_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
};

EnginePool& enginePool() {
  static auto* pool = new EnginePool();  // outlives threads still finishing at exit
  return *pool;
}

}  // namespace

void preloadRecognition() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    if (auto engine = enginePool().take()) enginePool().give(std::move(engine));
  });
}

namespace {

struct GrayPicture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// The box a waiting caller and the recognising thread share; a caller that
// gave up sets `abandoned`, which cancels the engine at its next word.
struct RecognitionRun {
  std::mutex mutex;
  std::condition_variable finished;
  bool loaded = false;  // the worker has its engine (the models are read)
  bool done = false;
  std::vector<RecognizedLine> lines;  // of the parts read so far, in the picture's pixels
  std::atomic<bool> abandoned{false};
};

bool cancelAbandoned(void* run, int) { return static_cast<RecognitionRun*>(run)->abandoned.load(); }

// The engine's lines, each cut where a gap between two words is wider than
// twice the line's height: the engine joins pieces of text that stand apart
// on one row (two columns, a label and its value far to the right), which
// read as lines of their own.
std::vector<RecognizedLine> collectLines(tesseract::TessBaseAPI& engine) {
  std::vector<RecognizedLine> lines;
  std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
  if (word == nullptr) return lines;
  std::string current;
  int currentLeft = 0, currentTop = 0, previousRight = 0, lineHeight = 0;
  bool open = false;
  auto close = [&] {
    if (!open) return;
    open = false;
    std::string text = closeCjkGaps(current);
    if (!text.empty()) lines.push_back({std::move(text), currentLeft, currentTop});
    current.clear();
  };
  do {
    if (word->Empty(tesseract::RIL_WORD)) continue;
    if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      close();
      int l = 0, t = 0, r = 0, b = 0;
      if (word->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) lineHeight = b - t;
    }
    std::unique_ptr<char[]> raw(word->GetUTF8Text(tesseract::RIL_WORD));
    if (raw == nullptr || raw[0] == '\0') continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    if (open && left - previousRight > 2 * std::max(lineHeight, 1)) close();
    if (!open) {
      open = true;
      currentLeft = left;
      currentTop = top;
    } else {
      current += ' ';
      currentTop = std::min(currentTop, top);
    }
    current += raw.get();
    previousRight = right;
  } while (word->Next(tesseract::RIL_WORD));
  close();
  return lines;
}

// Screen text at one pixel per point is 10 to 16 pixels high, below what
// the models read well (Chinese strokes at that size merge when the picture
// is made black and white, and simplified characters read as traditional
// ones), and text enlarged far past their size reads worse too: each part
// of a picture is scaled so that its small lines are about 32 pixels high,
// at most doubled and never shrunk. The size is the engine's own layout pass
// at the picture's size, and the smaller lines decide (the lower quartile):
// a part mixing headings and 15-pixel Chinese lines is doubled. A part in
// which the layout pass finds no line is doubled too.
constexpr int kWantedLineHeight = 32;  // pixels
constexpr int kSmallestLine = 8;

double scaleForTextSize(tesseract::TessBaseAPI& engine, const GrayPicture& picture) {
  engine.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
  std::vector<int> heights;
  std::unique_ptr<tesseract::PageIterator> line(engine.AnalyseLayout());
  if (line != nullptr) do {
      int l = 0, t = 0, r = 0, b = 0;
      // Specks and rules the layout pass takes for lines are no text size.
      if (line->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) && b - t >= kSmallestLine && r - l >= b - t)
        heights.push_back(b - t);
    } while (line->Next(tesseract::RIL_TEXTLINE));
  if (heights.empty()) return 2;
  // The lower quartile: the small lines a picture holds, not its headings.
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 4), heights.end());
  const double wanted = static_cast<double>(kWantedLineHeight) / heights[heights.size() / 4];
  // A few steps only: the models read some sizes between them worse.
  if (wanted >= 1.75) return 2;
  if (wanted >= 1.375) return 1.5;
  if (wanted >= 1.125) return 1.25;
  return 1;
}

GrayPicture cropped(const GrayPicture& picture, const PixelBox& box) {
  GrayPicture out;
  out.width = box.width;
  out.height = box.height;
  out.pixels.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
  for (int y = 0; y < box.height; ++y)
    std::copy_n(picture.pixels.data() +
                    static_cast<std::size_t>(box.top + y) * static_cast<std::size_t>(picture.width) +
                    static_cast<std::size_t>(box.left),
                box.width, out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width));
  return out;
}

// Bilinear, sample centres matched: output pixel x covers source
// (x + 0.5) / factor - 0.5.
GrayPicture scaled(const GrayPicture& picture, double factor) {
  GrayPicture out;
  out.width = static_cast<int>(std::lround(picture.width * factor));
  out.height = static_cast<int>(std::lround(picture.height * factor));
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  auto at = [&picture](int x, int y) {
    x = std::clamp(x, 0, picture.width - 1);
    y = std::clamp(y, 0, picture.height - 1);
    return static_cast<int>(picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                           static_cast<std::size_t>(x)]);
  };
  // Weights in 1/256.
  std::vector<int> columns(static_cast<std::size_t>(out.width)), columnWeights(static_cast<std::size_t>(out.width));
  for (int x = 0; x < out.width; ++x) {
    const double source = (x + 0.5) / factor - 0.5;
    const double floor = std::floor(source);
    columns[static_cast<std::size_t>(x)] = static_cast<int>(floor);
    columnWeights[static_cast<std::size_t>(x)] = static_cast<int>(std::lround((source - floor) * 256));
  }
  for (int y = 0; y < out.height; ++y) {
    const double source = (y + 0.5) / factor - 0.5;
    const int sy = static_cast<int>(std::floor(source));
    const int wy = static_cast<int>(std::lround((source - sy) * 256));
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
    for (int x = 0; x < out.width; ++x) {
      const int sx = columns[static_cast<std::size_t>(x)];
      const int wx = columnWeights[static_cast<std::size_t>(x)];
      const int top = at(sx, sy) * (256 - wx) + at(sx + 1, sy) * wx;
      const int bottom = at(sx, sy + 1) * (256 - wx) + at(sx + 1, sy + 1) * wx;
      row[x] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
  }
  return out;
}

// A row of the box in one colour (within a small tolerance): a gap between
// lines of text, where a band can be cut without cutting a line.
bool quietRow(const GrayPicture& picture, const PixelBox& box, int y) {
  const std::uint8_t* row =
      picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
  const int first = row[box.left];
  for (int x = box.left + 1; x < box.left + box.width; ++x)
    if (std::abs(static_cast<int>(row[x]) - first) > 24) return false;
  return true;
}

// A band cut at quiet rows into pieces of about `tallest` rows (a piece
// grows past it only where no quiet row comes sooner), so that what is read
// of it before the limit is kept piece by piece.
void addInPieces(const GrayPicture& picture, const PixelBox& band, int tallest, std::vector<PixelBox>& parts) {
  int top = band.top;
  const int end = band.top + band.height;
  while (end - top > tallest) {
    int cut = top + tallest;
    while (cut > top + tallest / 2 && !quietRow(picture, band, cut)) --cut;
    if (cut == top + tallest / 2)
      for (cut = top + tallest; cut < end && !quietRow(picture, band, cut); ++cut) {}
    if (cut >= end) break;
    parts.push_back({band.left, top, band.width, cut - top});
    top = cut;
  }
  parts.push_back({band.left, top, band.width, end - top});
}

// The parts of a picture in the order they are read: the box first, then
// the bands above and below it (the picture's whole width, in pieces) and
// beside it. Slivers too thin to hold a line are left out.
std::vector<PixelBox> readingParts(const GrayPicture& picture, std::optional<PixelBox> first) {
  const int width = picture.width, height = picture.height;
  const PixelBox whole{0, 0, width, height};
  if (!first) return {whole};
  const int left = std::clamp(first->left, 0, width), top = std::clamp(first->top, 0, height);
  const int right = std::clamp(first->left + first->width, left, width);
  const int bottom = std::clamp(first->top + first->height, top, height);
  constexpr int kThinnest = 12;
  constexpr int kTallestPiece = 240;
  std::vector<PixelBox> parts;
  auto wide = [](PixelBox box) { return box.width >= kThinnest && box.height >= kThinnest; };
  auto add = [&](PixelBox box) {
    if (wide(box)) parts.push_back(box);
  };
  add({left, top, right - left, bottom - top});
  if (parts.empty()) return {whole};
  for (const PixelBox band : {PixelBox{0, 0, width, top}, PixelBox{0, bottom, width, height - bottom}})
    if (wide(band)) addInPieces(picture, band, kTallestPiece, parts);
  add({0, top, left, bottom - top});
  add({right, top, width - right, bottom - top});
  return parts;
}

// Reads the parts one after the other with one engine, each within what is
// left of the limit, handing each part's lines over as it ends.
void recognizeParts(const GrayPicture& picture, const std::vector<PixelBox>& parts, RecognitionRun& run,
                    std::chrono::milliseconds limit) {
  // Tesseract's OpenMP teams spin while they wait for each other: on a busy
  // machine a reading then takes ten times as long (and eighty times the
  // CPU) as on this thread alone. Its parallel regions here run on one.
  omp_set_max_active_levels(0);
  auto engine = enginePool().take();
  {
    std::lock_guard lock(run.mutex);
    run.loaded = true;
    run.finished.notify_all();
  }
  if (engine == nullptr) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const PixelBox& part : parts) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || run.abandoned.load()) break;
    GrayPicture piece = parts.size() == 1 ? picture : cropped(picture, part);
    const double factor = scaleForTextSize(*engine, piece);
    if (factor != 1) piece = scaled(piece, factor);
    engine->SetImage(piece.pixels.data(), piece.width, piece.height, 1, piece.width);
    engine->SetSourceResolution(300);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelAbandoned;
    monitor.cancel_this = &run;
    monitor.set_deadline_msecs(static_cast<std::int32_t>(left.count()));
    if (engine->Recognize(&monitor) != 0 || run.abandoned.load() || monitor.deadline_exceeded()) break;
    std::vector<RecognizedLine> lines = collectLines(*engine);
    for (auto& line : lines) {
      line.left = part.left + static_cast<int>(std::lround(line.left / factor));
      line.top = part.top + static_cast<int>(std::lround(line.top / factor));
    }
    std::lock_guard lock(run.mutex);
    for (auto& line : lines) run.lines.push_back(std::move(line));
  }
  enginePool().give(std::move(engine));
}

std::string joinedInReadingOrder(std::vector<RecognizedLine> lines, int height) {
  std::string joined;
  for (const auto& text : readingOrder(std::move(lines), height)) {
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return joined;
}

std::string recognizeWithin(GrayPicture picture, std::chrono::milliseconds limit, std::optional<PixelBox> first) {
  if (picture.width <= 0 || picture.height <= 0 || limit.count() <= 0) return {};
  auto run = std::make_shared<RecognitionRun>();
  auto parts = readingParts(picture, first);
  const int height = picture.height;
  std::thread([run, picture = std::move(picture), parts = std::move(parts), limit] {
    recognizeParts(picture, parts, *run, limit);
    std::lock_guard lock(run->mutex);
    run->done = true;
    run->finished.notify_all();
  }).detach();
  std::unique_lock lock(run->mutex);
  // The bound is the reading's: the models are read once per process (when
  // the float box is switched on, or by the first picture), which on a busy
  // machine can take seconds of its own and is not waited for twice.
  run->finished.wait(lock, [&] { return run->loaded || run->done; });
  if (!run->finished.wait_for(lock, limit, [&] { return run->done; })) {
    // What was read in time stays: the part read first is the one that counts.
    run->abandoned = true;
  }
  return joinedInReadingOrder(std::move(run->lines), height);
}

std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

}  // namespace

std::vector<std::string> readingOrder(std::vector<RecognizedLine> lines, int imageHeight) {
  // A fixed starting order first, so that the result does not depend on the
  // order the engine reported the lines in.
  std::sort(lines.begin(), lines.end(), [](const RecognizedLine& a, const RecognizedLine& b) {
    return std::tie(a.top, a.left, a.text) < std::tie(b.top, b.left, b.text);
  });
  insertionSortLines(lines, imageHeight);
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (auto& line : lines) texts.push_back(std::move(line.text));
  return texts;
}

std::string closeCjkGaps(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char32_t previous = 0;  // the last character written that is not a space
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      std::size_t end = at;
      while (end < text.size() && text[end] == ' ') ++end;
      std::size_t length = 0;
      const bool nextWide = end < text.size() && isWideCharacter(decodeAt(text, end, length));
      if (!(isWideCharacter(previous) && nextWide)) out.append(text, at, end - at);
      at = end;
      continue;
    }
    std::size_t length = 0;
    previous = decodeAt(text, at, length);
    out.append(text, at, length);
    at += length;
  }
  return out;
}

std::string recognizeText(const PixelImage& image, std::chrono::milliseconds limit, std::optional<PixelBox> first) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return {};
  const int channels = image.layout == PixelLayout::gray8 ? 1 : image.layout == PixelLayout::rgb888 ? 3 : 4;
  if (image.bytesPerLine < image.width * channels) return {};
  GrayPicture gray;
  gray.width = image.width;
  gray.height = image.height;
  gray.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine;
    std::uint8_t* out = gray.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      switch (image.layout) {
        case PixelLayout::gray8: out[x] = p[0]; break;
        case PixelLayout::rgb888:
        case PixelLayout::rgba8888: out[x] = luminance(p[0], p[1], p[2]); break;
        case PixelLayout::bgra8888: out[x] = luminance(p[2], p[1], p[0]); break;
      }
    }
  }
  return recognizeWithin(std::move(gray), limit, first);
}

std::string recognizeEncodedImage(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
  if (bytes.empty()) return {};
  // Leptonica reports unreadable data on stderr; a bad picture is an
  // ordinary answer here.
  setMsgSeverity(L_SEVERITY_NONE);
  Pix* decoded = pixReadMem(bytes.data(), bytes.size());
  if (decoded == nullptr) return {};
  Pix* eight = pixConvertTo8(decoded, 0);
  pixDestroy(&decoded);
  if (eight == nullptr) return {};
  GrayPicture gray;
  gray.width = static_cast<int>(pixGetWidth(eight));
  gray.height = static_cast<int>(pixGetHeight(eight));
  gray.pixels.resize(static_cast<std::size_t>(gray.width) * static_cast<std::size_t>(gray.height));
  const l_uint32* data = pixGetData(eight);
  const int words = pixGetWpl(eight);
  for (int y = 0; y < gray.height; ++y) {
    const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * words;
    for (int x = 0; x < gray.width; ++x) {
      gray.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(gray.width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
  }
  pixDestroy(&eight);
  return recognizeWithin(std::move(gray), limit, std::nullopt);
}

}  // namespace zarp::native_island::ocr
