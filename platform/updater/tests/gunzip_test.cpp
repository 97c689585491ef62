/*
 * Checks that gunzip restores a compressed program and refuses damaged or oversized input with an
 * exact message. Every case derives from one archive of 200000 equal bytes, which is cut,
 * extended, altered or given a smaller limit.
 */
#include "gunzip.h"

#include <gtest/gtest.h>

#include "test_keys.h"

namespace zarp::updater {
namespace {

TEST(Gunzip, RoundTripsAndRefusesDamagedArchives) {
  const std::string program(200000, 'p');
  const std::string archive = testing::gzip_text(program);
  // The limit equals the program size, which shows that it is inclusive; one byte less, 199999, is
  // refused in the table below.
  auto out = gunzip(archive, program.size());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, program);

  std::string corrupt = archive;
  // XOR with a nonzero value is certain to change the byte, whatever it held.
  corrupt[archive.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    std::string input;
    std::size_t limit;
    const char* text;
  } refused[] = {
      {"not gzip", "plain program bytes", 1 << 20, "the update archive is damaged: not a gzip stream"},
      {"truncated", archive.substr(0, archive.size() - 10), 1 << 20,
       "the update archive is damaged: the stream ends early"},
      {"trailing bytes", archive + "extra", 1 << 20,
       "the update archive is damaged: bytes after the end of the stream"},
      {"over the limit", archive, program.size() - 1,
       "the update archive is damaged: the program is larger than 199999 bytes"},
  };
  for (const auto& c : refused) {
    auto r = gunzip(c.input, c.limit);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  // Corruption surfaces as a damaged stream (the CRC or the deflate data).
  EXPECT_FALSE(gunzip(corrupt, 1 << 20).ok());
}

}  // namespace
}  // namespace zarp::updater
