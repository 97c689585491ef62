#include "zarp/calendar/ical/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zarp::calendar {
namespace {

// The sixteen-byte scan against the plain search, with the byte sought on
// either side of each sixteen-byte step, at the very end, twice, or absent.
TEST(ByteScan, FindsWhatThePlainSearchFinds) {
  for (size_t size = 0; size <= 48; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      for (size_t second = at; second <= size; second += 7) {
        std::string text(size, 'x');
        if (at < size) text[at] = ';';
        if (second < size && second > at) text[second] = ':';
        const char* begin = text.data();
        const char* end = begin + text.size();
        const std::string_view view(text);
        const size_t either = view.find_first_of(";:");
        EXPECT_EQ(find_either_byte(begin, end, ';', ':'), either == view.npos ? end : begin + either)
            << size << " " << at << " " << second;
        const size_t colon = view.find(':');
        EXPECT_EQ(find_byte(begin, end, ':'), colon == view.npos ? end : begin + colon)
            << size << " " << at << " " << second;
      }
    }
  }
}

// Bytes beyond ASCII never match a sought ASCII byte (the comparison is of
// whole bytes, not of signed values).
TEST(ByteScan, HighBytesAreNotTakenForLineBreaks) {
  std::string text(40, '\x8a');  // '\n' | 0x80
  text += '\n';
  EXPECT_EQ(find_byte(text.data(), text.data() + text.size(), '\n'), text.data() + 40);
  EXPECT_EQ(find_either_byte(text.data(), text.data() + 40, '\r', '\n'), text.data() + 40);
}

}  // namespace
}  // namespace zarp::calendar
