/*
 * Decompresses a gzip stream held in memory, 64 KiB of output at a time, and returns either the
 * whole result or a failure.
 */
#include "gunzip.h"

#include <zlib.h>

#include "zarp/base/errors.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {

Result<std::string> gunzip(std::string_view compressed, std::size_t max_bytes) {
  auto bad = [](std::string_view why) { return fail(format_text(errors::kBadArchive, {why})); };
  if (compressed.size() < 2 || static_cast<unsigned char>(compressed[0]) != 0x1f ||
      static_cast<unsigned char>(compressed[1]) != 0x8b)
    return bad("not a gzip stream");
  z_stream z{};
  // Adding 16 makes zlib expect a gzip header and trailer, so it also checks the CRC and length.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return bad("zlib could not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[1 << 16];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      // Once the input runs out before the stream's end, inflate can make no progress and returns
      // Z_BUF_ERROR, which ends the loop.
      return bad(rc == Z_BUF_ERROR ? "the stream ends early" : "the stream is corrupt");
    }
    const std::size_t produced = sizeof buffer - z.avail_out;
    // Checked before appending, so out never grows past max_bytes.
    if (out.size() + produced > max_bytes) {
      inflateEnd(&z);
      return bad("the program is larger than " + std::to_string(max_bytes) + " bytes");
    }
    out.append(buffer, produced);
  }
  const bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (trailing) return bad("bytes after the end of the stream");
  return out;
}

}  // namespace zarp::updater
