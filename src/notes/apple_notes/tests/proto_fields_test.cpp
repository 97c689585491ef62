/*
 * Checks the functions that look up fields by number in raw protocol-buffers bytes. Well-formed
 * messages come from the Proto writer; malformed ones are spelled out byte by byte and placed
 * between two good fields, to show that reading stops there without an error.
 */
#include "zarp/apple_notes/proto_fields.h"

#include <gtest/gtest.h>

#include "proto_writer.h"

namespace zarp::apple_notes {
namespace {

using testing::Proto;

TEST(ProtoFields, FieldsByNumberAndKind) {
  Proto m;
  // Field 2 occurs three times, once with bytes that are not UTF-8: the repeated lookup keeps that
  // one, the string lookup drops it.
  m.varint(1, 300).field(2, "first").field(2, "\xff").varint(3, 7).field(3, "text three").field(2, "second");
  EXPECT_EQ(proto_varint_field(m.bytes, 1), 300u);
  EXPECT_EQ(proto_message_field(m.bytes, 2), "first");
  // The first field 3 is a varint: no message, though a later one is.
  EXPECT_EQ(proto_message_field(m.bytes, 3), std::nullopt);
  EXPECT_EQ(proto_varint_field(m.bytes, 3), 7u);
  EXPECT_EQ(proto_repeated_field(m.bytes, 2), (std::vector<std::string_view>{"first", "\xff", "second"}));
  EXPECT_EQ(proto_string_fields(m.bytes, 2), (std::vector<std::string_view>{"first", "second"}));
  EXPECT_EQ(proto_varint_field(m.bytes, 9), std::nullopt);
}

TEST(ProtoFields, AFieldThatCannotBeReadEndsTheMessageQuietly) {
  struct Case {
    const char* why;
    std::string tail;
  };
  const Case cases[] = {
      {"length past the end", std::string("\x12\x09short", 7)},
      {"varint past the end", std::string("\x08\xff", 2)},
      {"varint over 64 bits", std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 11)},
      {"group start", std::string("\x13", 1)},
      {"wire type 7", std::string("\x0f", 1)},
      {"fixed64 past the end", std::string("\x09\x01\x02", 3)},
  };
  for (const auto& c : cases) {
    Proto m;
    m.varint(1, 5);
    // Field 1 before the bad tail stays readable, while field 4 after it must be out of reach. In
    // the first case the length claims 9 bytes, but only 7 follow, field 4 included.
    const std::string bytes = m.bytes + c.tail + Proto{}.varint(4, 9).bytes;
    EXPECT_EQ(proto_varint_field(bytes, 1), 5u) << c.why;
    EXPECT_EQ(proto_varint_field(bytes, 4), std::nullopt) << c.why;
  }
  // Fixed-width fields are skipped, not misread.
  const std::string fixed = std::string("\x09", 1) + std::string(8, '\x08') + std::string("\x15\x01\x02\x03\x04", 5) +
                            Proto{}.varint(4, 9).bytes;
  EXPECT_EQ(proto_varint_field(fixed, 4), 9u);
  // The eight filler bytes are 08, the tag of a varint field 1, so a reader that failed to skip
  // them would find one here.
  EXPECT_EQ(proto_varint_field(fixed, 1), std::nullopt);
  // The largest varint still fits.
  const std::string max = std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);
  // Nine bytes carry 63 bits and the tenth adds the last one, so it may be at most 01; the 7F in
  // the case above overflows.
  EXPECT_EQ(proto_varint_field(max, 1), UINT64_MAX);
}

}  // namespace
}  // namespace zarp::apple_notes
