#include "zarp/calendar/text/path_segment.h"

#include <gtest/gtest.h>

#include "zarp/calendar/text/url.h"

namespace zarp::calendar {
namespace {

TEST(IdPathSegment, EncodesOrdinaryIdentifiers) {
  EXPECT_EQ(id_path_segment("AAMkAGI2-_x~y.z="), "AAMkAGI2-_x~y.z%3D");
  EXPECT_EQ(id_path_segment("team@group.calendar.google.com"), "team%40group.calendar.google.com");
  EXPECT_EQ(id_path_segment("a b+é"), "a%20b%2B%C3%A9");
  // Dots inside an identifier are no dot segment.
  EXPECT_EQ(id_path_segment("..."), "...");
  EXPECT_EQ(id_path_segment(".a"), ".a");
  EXPECT_EQ(id_path_segment("%2e%2e"), "%252e%252e");
}

TEST(IdPathSegment, RefusesWhatWouldLeaveItsPlaceInThePath) {
  for (std::string_view id : {"", ".", "..", "/", "a/b", "../me", "x/"}) EXPECT_FALSE(id_path_segment(id)) << id;

  // Why: encoded as they are, "." and ".." still move the path.
  auto url = parse_url("https://graph.example/v1.0/me/calendars/../events");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/v1.0/me/events");
}

}  // namespace
}  // namespace zarp::calendar
