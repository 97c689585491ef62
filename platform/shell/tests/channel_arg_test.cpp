/*
 * Checks that channel_id_of accepts only the exact prefix followed by decimal digits that fit in
 * 64 bits.
 */
#include "channel_arg.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

TEST(ChannelArg, OnlyTheExactFormIsAChannel) {
  EXPECT_EQ(channel_id_of("__CHANNEL__:0"), 0u);
  EXPECT_EQ(channel_id_of("__CHANNEL__:4294967296"), 4294967296u);
  // This is the largest 64-bit value; the next number, ending in 616, is refused rather than
  // wrapped to 0.
  EXPECT_EQ(channel_id_of("__CHANNEL__:18446744073709551615"), 18446744073709551615u);
  for (const char* not_channel :
       {"", "__CHANNEL__:", "__CHANNEL__:-1", "__CHANNEL__:1x", "__CHANNEL__: 1", "__channel__:1", "x__CHANNEL__:1",
        "__CHANNEL__:18446744073709551616", "__CHANNEL__:99999999999999999999", "7"})
    EXPECT_FALSE(channel_id_of(not_channel)) << not_channel;
}

}  // namespace
}  // namespace zarp::shell
