// The HTTP "Range" request header as the media schemes read it: one range of
// the form bytes=FIRST-LAST, bytes=FIRST- or the suffix bytes=-COUNT; of a
// list only the first range counts. Shared by "note-video" and "vault-file".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarp::note_videos {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// The range within a file of `size` bytes, or nothing: no "bytes=" (lower
// case) prefix, a number that is not plain decimal (an optional "+" aside) or
// does not fit 64 bits, an empty file, a first byte past the end, or a last
// byte before the first.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size);

// A header value the schemes use: every byte visible ASCII or a tab; any
// other value counts as no header.
bool usable_header_value(std::string_view value);

}  // namespace zarp::note_videos
