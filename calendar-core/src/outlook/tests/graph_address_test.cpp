/*
 * Checks the Graph addresses the program builds and the ones it accepts. The builder tests compare
 * whole strings, so encoding, parameter order and separators are all fixed by them. The validation
 * and record tests run tables of addresses and expect a particular error for each refusal, since
 * the errors tell a malformed address from a foreign one. The last test covers how many events a
 * marker lookup may return.
 */
#include "zarp/calendar/outlook/graph_address.h"

#include <gtest/gtest.h>

#include "zarp/calendar/outlook/graph_event.h"

namespace zarp::calendar {
namespace {

// Written out instead of taken from kGraphBaseUrl, so a build set to another base address fails
// these tests.
const std::string kBase = "https://graph.microsoft.com/v1.0";

TEST(OutlookUrls, EncodedCalendarAndMarkerQueries) {
  // The letter é is two bytes in UTF-8 and so becomes %C3%A9, while - . _ and ~ stay as they are.
  EXPECT_EQ(outlook_url("AAMk-a_b.c~=+é").value(), kBase + "/me/calendars/AAMk-a_b.c~%3D%2B%C3%A9/events");
  EXPECT_EQ(outlook_event_url("C", "E==").value(), kBase + "/me/calendars/C/events/E%3D%3D");

  // The five markers must appear in the order of kOutlookMarkers; a reordered list changes this
  // text and fails the test.
  const std::string expand =
      "%24expand=singleValueExtendedProperties%28%24filter%3D"
      "id%20eq%20%27String%20%7B1d76460f-aa13-40db-b627-cac7f18a2357%7D%20Name%20ZarpTaskId%27%20or%20"
      "id%20eq%20%27String%20%7B1d76460f-aa13-40db-b627-cac7f18a2357%7D%20Name%20ZarpBlockId%27%20or%20"
      "id%20eq%20%27String%20%7B1d76460f-aa13-40db-b627-cac7f18a2357%7D%20Name%20ZarpCreateId%27%20or%20"
      "id%20eq%20%27String%20%7B1d76460f-aa13-40db-b627-cac7f18a2357%7D%20Name%20ZarpRestoreId%27%20or%20"
      "id%20eq%20%27String%20%7B1d76460f-aa13-40db-b627-cac7f18a2357%7D%20Name%20ZarpMeetingLink%27%29";
  // "$expand=" itself stays as written; only its value is encoded.
  const std::string expand_value = expand.substr(std::string("%24expand=").size());
  EXPECT_EQ(outlook_restore_id_filter(kBase + "/me/events"), kBase + "/me/events?$expand=" + expand_value);
  // An address that already has a query gets "&" before $expand, where the one above gets "?".
  EXPECT_EQ(outlook_restore_id_filter(kBase + "/me/events?$top=5"),
            kBase + "/me/events?$top=5&$expand=" + expand_value);

  // The plus sign of the offset has to become %2B, because a bare plus in a query can be read as a
  // space.
  EXPECT_EQ(outlook_calendar_view_url("C=", "2026-03-01T00:00:00+08:00", "2026-03-08T00:00:00Z").value(),
            kBase + "/me/calendars/C%3D/calendarView?startDateTime=2026-03-01T00%3A00%3A00%2B08%3A00" +
                "&endDateTime=2026-03-08T00%3A00%3A00Z&$expand=" + expand_value);

  // The apostrophe is doubled first, as OData string literals require, and then each one is
  // encoded: it's becomes it%27%27s.
  std::string lookup = outlook_marker_lookup_url("C", kMarkerCreateId, "it's").value();
  EXPECT_EQ(lookup,
            kBase + "/me/calendars/C/events?$filter=" +
                "singleValueExtendedProperties%2FAny%28ep%3A%20ep%2Fid%20eq%20%27String%20%7B1d76460f-aa13-"
                "40db-b627-cac7f18a2357%7D%20Name%20ZarpCreateId%27%20and%20ep%2Fvalue%20eq%20%27it%27%27s%27%29" +
                "&$expand=" + expand_value);
}

TEST(OutlookUrls, IdsThatWouldMoveThePathAreRefused) {
  // Percent-encoding alone would not stop "." and "..": dots are left unencoded, and URL parsers
  // resolve such segments, which would change the path.
  for (std::string_view id : {"", ".", "..", "a/b", "../../users/x"}) {
    SCOPED_TRACE(std::string(id));
    EXPECT_EQ(outlook_url(id).error(), errors::kOutlookBadId);
    EXPECT_EQ(outlook_event_url("C", id).error(), errors::kOutlookBadId);
    EXPECT_EQ(outlook_calendar_view_url(id, "s", "e").error(), errors::kOutlookBadId);
    EXPECT_EQ(outlook_marker_lookup_url(id, kMarkerCreateId, "v").error(), errors::kOutlookBadId);
  }
}

TEST(OutlookValidateUrl, OnlyTheSignedInUsersGraphPaths) {
  struct Case {
    const char* url;
    std::string_view error;  // empty: accepted
  };
  // The path has to match by whole segments: "/v1.0/meow" begins with "/v1.0/me" and is still
  // refused. The "/me/../users/x" case is judged by where it leads, not by how it begins. Text
  // that does not parse as an address with a host gives kOutlookBadUrl; a well-formed address to
  // the wrong place gives kOutlookUntrustedUrl.
  const std::vector<Case> cases = {
      {"https://graph.microsoft.com/v1.0/me", ""},
      {"https://graph.microsoft.com/v1.0/me/calendars/C/events?$skip=10", ""},
      {"https://GRAPH.microsoft.com/v1.0/me/events", ""},  // hosts are compared after parsing
      {"http://graph.microsoft.com/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://evil.example/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://graph.microsoft.com.evil.example/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://user@graph.microsoft.com/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://:pw@graph.microsoft.com/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://graph.microsoft.com:8443/v1.0/me", errors::kOutlookUntrustedUrl},
      {"https://graph.microsoft.com:443/v1.0/me", ""},  // the default port is no port
      {"https://graph.microsoft.com/v1.0/users/x", errors::kOutlookUntrustedUrl},
      {"https://graph.microsoft.com/v1.0/meow", errors::kOutlookUntrustedUrl},
      {"https://graph.microsoft.com/v1.0/me/../users/x", errors::kOutlookUntrustedUrl},
      {"not a url", errors::kOutlookBadUrl},
      {"https://", errors::kOutlookBadUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = outlook_validate_url(c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(got.ok()) << got.error();
    } else {
      // Stops the test here on an accepted address, so the error is read only from a failed
      // result.
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(OutlookResourceFromRecord, EventAddressesOnly) {
  // The path is split before it is decoded, so %2F stays inside the calendar id and comes out as
  // "A/B" instead of making another segment. The query and the fragment do not reach the event id.
  auto got = outlook_resource_from_record(kBase + "/me/calendars/A%2FB%C3%A9/events/E%3D1?x=1#f");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().first, "A/B\xC3\xA9");
  EXPECT_EQ(got.value().second, "E=1");

  struct Case {
    std::string url;
    std::string_view error;
  };
  // Three kinds of refusal: a path of the wrong shape is a bad record, an id whose decoded bytes
  // are not valid UTF-8 (%FF, or %C3 with nothing after it) is a bad id, and a foreign host is
  // untrusted even though its path has the right shape.
  const std::vector<Case> cases = {
      {kBase + "/me/events/E", errors::kOutlookBadRecord},
      {kBase + "/me/calendars/C/events", errors::kOutlookBadRecord},
      {kBase + "/me/calendars/C/events/E/extra", errors::kOutlookBadRecord},
      {kBase + "/me/calendarz/C/events/E", errors::kOutlookBadRecord},
      {kBase + "/me/calendars/%FF/events/E", errors::kOutlookBadId},
      {kBase + "/me/calendars/C/events/%C3", errors::kOutlookBadId},
      {"https://evil.example/v1.0/me/calendars/C/events/E", errors::kOutlookUntrustedUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = outlook_resource_from_record(c.url);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(OutlookSingleMatch, AtMostOne) {
  // Finding nothing is a success with an empty value, so callers can tell it from a failed lookup.
  EXPECT_EQ(outlook_single_match({}).value(), std::nullopt);
  EXPECT_EQ(outlook_single_match({Json{{"id", "a"}}}).value(), Json({{"id", "a"}}));
  // Two events are refused instead of taking the first, since the marker no longer tells which one
  // is meant.
  auto two = outlook_single_match({Json{{"id", "a"}}, Json{{"id", "b"}}});
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error(), errors::kOutlookMarkerConflict);
}

}  // namespace
}  // namespace zarp::calendar
