/*
 * Opens files by path for reading only when they are regular, and takes from them an image's size,
 * its display scale or its decoded picture. The image readers both start at open_regular_file,
 * hand the descriptor to a QFile and let Qt's reader work on that, so the path is not opened a
 * second time. The scale comes from a small parser over the first bytes, which knows PNG and JPEG
 * and answers 1 for other data.
 */
#include "clipboard/clip_file_probe.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zarp::clip {

namespace {

// The caller must make sure that four bytes exist at `at`. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t big_endian16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

double scale_of_dpi(double dpi) {
  // Written as a negation so that NaN is caught along with zero and negative values.
  if (!(dpi > 0)) return 1;
  // PNG stores whole dots per metre: 72 DPI reads back as 71.9832.
  return std::max(1.0, std::round(dpi / 72 + 1e-3));
}

// The dots per inch of a PNG's pHYs chunk (before its first IDAT), else 0.
double png_dpi(std::string_view head) {
  // The chunks begin after the 8-byte signature.
  std::size_t at = 8;
  while (at + 8 <= head.size()) {
    const std::uint32_t length = big_endian32(head, at);
    const std::string_view type = head.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") return 0;
    if (type == "pHYs" && length == 9 && at + 8 + 9 <= head.size()) {
      const std::uint32_t x = big_endian32(head, at + 8);
      const bool metres = head[at + 16] == 1;
      // 5669 dots per metre times 0.0254 gives 143.99 DPI, which becomes scale 2. Without the
      // metre unit the numbers tell only the pixel's shape, so no density is given.
      return metres ? x * 0.0254 : 0;
    }
    // The 12 bytes are the length, type and checksum around the data: IHDR at 8 with 13 data bytes
    // puts the next chunk at 33. A length past the end of `head` ends the loop.
    at += 12 + static_cast<std::size_t>(length);
  }
  return 0;
}

// The density of a JPEG's JFIF APP0 segment, else 0.
double jpeg_dpi(std::string_view head) {
  // The explicit length of 5 keeps the closing NUL in the comparison. The 18-byte minimum covers
  // the reads at 13 to 15.
  if (head.size() < 18 || head.substr(6, 5) != std::string_view("JFIF\0", 5)) return 0;
  const unsigned char units = static_cast<unsigned char>(head[13]);
  const double x = big_endian16(head, 14);
  if (units == 1) return x;         // dots per inch
  if (units == 2) return x * 2.54;  // dots per centimetre
  return 0;
}

}  // namespace

int open_regular_file(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link only as the last part of the path; linked parent folders are still
  // followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  // The check is made on the open descriptor, so it holds for the very file that is read later,
  // even if the path is renamed meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_regular_file_here(const std::filesystem::path& path) {
  const int fd = open_regular_file(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

double header_scale(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return scale_of_dpi(png_dpi(head));
  if (head.starts_with("\xff\xd8")) return scale_of_dpi(jpeg_dpi(head));
  return 1;
}

std::optional<ImageHeader> read_image_header(const std::filesystem::path& path) {
  const int fd = open_regular_file(path);
  if (fd < 0) return std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  ImageHeader header;
  // A pHYs chunk sits before the picture data, near the start.
  const QByteArray head = file.peek(64 * 1024);
  // The bytes were peeked, not read, so the image reader below still starts at the file's
  // signature.
  header.scale = header_scale(std::string_view(head.constData(), static_cast<std::size_t>(head.size())));
  QImageReader reader(&file);
  header.pixels = reader.size();
  if (!header.pixels.isValid()) return std::nullopt;
  return header;
}

QImage read_regular_image(const std::filesystem::path& path, int side) {
  const int fd = open_regular_file(path);
  if (fd < 0) return {};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  QImageReader reader(&file);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  // A 1600 × 800 picture with side 400 is decoded at 400 × 200. When the format cannot tell its
  // size beforehand, the picture comes back at full size and the caller has to scale it.
  if (side > 0 && size.isValid() && std::max(size.width(), size.height()) > side)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace zarp::clip
