// What the shelf reads of a file that a copy names: another program chose
// the name, so it may be a FIFO, a device or a link. Every read opens it
// with O_NONBLOCK | O_NOFOLLOW and goes on only for a regular file, and
// reads only the header. Safe on any thread; the previewer calls these off
// the GUI thread.
#pragma once

#include <QImage>
#include <QSize>

#include <filesystem>
#include <optional>
#include <string_view>

namespace zarp::clip {

// A descriptor of the regular file at `path` (not followed when a link),
// else -1. The caller closes it.
int open_regular_file(const std::filesystem::path& path);
bool is_regular_file_here(const std::filesystem::path& path);

struct ImageHeader {
  QSize pixels;
  double scale = 1;  // max(1, round(DPI / 72)) of its resolution, 1 without one
};
// From the header alone (PNG's IHDR and pHYs, JPEG's JFIF density, any other
// format's size as Qt's reader tells it without decoding).
std::optional<ImageHeader> read_image_header(const std::filesystem::path& path);
// The whole picture of a regular file, scaled while decoding to fit in
// `side` × `side` when given; null for anything else.
QImage read_regular_image(const std::filesystem::path& path, int side = 0);
// The scale of a PNG's or JPEG's first bytes; 1 when they say none.
double header_scale(std::string_view head);

}  // namespace zarp::clip
