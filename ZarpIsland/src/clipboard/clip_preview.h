// The preview beside a shelf card, without its window: what an entry
// previews as (its body), the body's size, where the bubble goes above the
// card and where its tail points, the outline, the texts of its header and
// footer, and the handling of recognised text. Screen coordinates are X11's
// (y grows downward), so the bubble's bottom edge sits above the card.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clip_store.h"

namespace zarp::clip {

enum class PreviewCase { image, video, file, text, link, color, secret };

struct PreviewBody {
  PreviewCase kind = PreviewCase::text;
  std::filesystem::path file;    // image, video, file
  double width = 0, height = 0;  // image, video: pixels, 0 × 0 when unreadable
  double scale = 1;              // image: pixels a point, from its resolution
  bool operator==(const PreviewBody&) const = default;
};

const char* preview_case_name(PreviewCase kind);

// The preview's own extension sets: a gif previews as a (looping) video.
bool is_preview_video_extension(const std::string& lowered);
bool is_preview_image_extension(const std::string& lowered);

// Size readers, none when the file does not tell.
std::optional<QSizeF> image_pixel_size(const std::filesystem::path& file);
std::optional<QSizeF> video_pixel_size(const std::filesystem::path& file);
// max(1, round(DPI / 72)) from the file's resolution, 1 when it has none.
double image_scale(const std::filesystem::path& file);

// Reads the entry's file headers (clip_file_probe.h): off the GUI thread.
// `item_path` gives the path of the entry's stored representation n.
PreviewBody preview_body(const ClipEntry& entry, const std::function<std::filesystem::path(std::size_t)>& item_path);
PreviewBody preview_body(const ClipEntry& entry, const ClipStore& store);
QSizeF content_size(const PreviewBody& body);

inline constexpr double kPreviewSide = 8, kPreviewHeader = 37, kPreviewFooter = 37, kPreviewTail = 10;

struct PreviewPlacement {
  QRectF frame;     // the bubble window, tail included
  double tail = 0;  // the tip's x from the window's left edge
};
// Centred over the card (anchor_x, its top edge card_top), kept 8 px inside
// the visible area's sides; its tail's tip 3 px above the card.
PreviewPlacement place_preview(QSizeF content, double anchor_x, double card_top, const QRectF& visible);

// The outline in a rectangle of `size`: a rounded body (radius 12) above a
// 10 px strip with the tail, its centre kept 24 px from either side.
double bubble_tail_centre(double tail, double width);
QPainterPath bubble_path(QSizeF size, double tail);

// The texts of a preview.
std::string preview_full_text(const ClipEntry& entry, const std::vector<Representation>& reps);
std::string preview_title(const ClipEntry& entry, const PreviewBody& body, bool english);
std::string preview_detail(const ClipEntry& entry, const PreviewBody& body, const std::string& full_text, bool english);
// A file's size as file managers show it (decimal units); 0 when the file
// cannot be read.
std::string file_size_text(const std::filesystem::path& file, bool english);
// The file or address the open button opens; none for a pasted picture,
// a text, a colour or a secret.
std::optional<std::string> preview_open_target(const ClipEntry& entry, const PreviewBody& body);
// A colour text read as the shelf reads it: the first character (the "#")
// dropped, then 3, 6 or 8 hexadecimal digits (the last two the opacity).
std::optional<QColor> clip_color(const std::string& text);
// User-perceived characters.
long long character_count(const std::string& text);

// "Copied n recognized characters", or "No text found" for an empty text.
std::string recognition_status(const std::string& text, bool english);

}  // namespace zarp::clip
