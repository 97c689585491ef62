/*
 * Pins down how a Range header is read against a file size, and which header values count as
 * usable, with tables and single checks that need no files.
 */
#include "zarp/note_videos/byte_range.h"

#include <gtest/gtest.h>

namespace zarp::note_videos {
namespace {

TEST(ByteRange, RangesAgainstAFileSize) {
  struct Case {
    const char* header;
    std::uint64_t size;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
  };
  using R = std::pair<std::uint64_t, std::uint64_t>;
  // Ends are inclusive. Only the first range of a list counts, an end past the file is clipped,
  // and a suffix longer than the file gives all of it. 18446744073709551615 still fits in 64 bits
  // and is clipped to 999, while one more is refused.
  const Case cases[] = {
      {"bytes=0-", 10'000'000, R{0, 9'999'999}},
      {"bytes=-500", 1000, R{500, 999}},
      {"bytes=-2000", 1000, R{0, 999}},
      {"bytes=0-0,5-9", 1000, R{0, 0}},
      {"  bytes= 10 - 20 ", 1000, R{10, 20}},
      {"bytes=+3-+4", 1000, R{3, 4}},
      {"bytes=990-5000", 1000, R{990, 999}},
      {"bytes=5-2", 1000, std::nullopt},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=abc", 1000, std::nullopt},
      {"Bytes=0-1", 1000, std::nullopt},
      {"bytes=0-1", 0, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      {"bytes=+-5", 1000, std::nullopt},
      {"bytes=--5", 1000, std::nullopt},
      {"bytes=0x1-2", 1000, std::nullopt},
      {"bytes=18446744073709551616-", 1000, std::nullopt},
      {"bytes=0-18446744073709551615", 1000, R{0, 999}},
      {"items=0-1", 1000, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_byte_range(c.header, c.size);
    if (!c.range) {
      EXPECT_FALSE(got) << c.header;
      continue;
    }
    // ASSERT leaves the test here, so an empty result is not dereferenced below.
    ASSERT_TRUE(got) << c.header;
    EXPECT_EQ(got->first, c.range->first) << c.header;
    EXPECT_EQ(got->last, c.range->second) << c.header;
  }
}

// An empty value is usable; DEL, a line feed and bytes above ASCII are not.
TEST(ByteRange, OnlyVisibleAsciiAndTabAreUsableHeaderValues) {
  EXPECT_TRUE(usable_header_value("bytes=0-\t1"));
  EXPECT_TRUE(usable_header_value(""));
  EXPECT_FALSE(usable_header_value("bytes=0-1\x7f"));
  EXPECT_FALSE(usable_header_value("bytes=0-1\n"));
  EXPECT_FALSE(usable_header_value("bytes=\xc3\xa9"));
}

}  // namespace
}  // namespace zarp::note_videos
