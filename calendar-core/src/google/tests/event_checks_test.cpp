/*
 * Pins how two checks read raw Google event JSON: whether an event is the master of a repeating
 * series, and whether creating its conference failed. Each case feeds a small document straight to
 * the check, with no network or stored state.
 */
#include "zarp/calendar/google/event_checks.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

namespace zarp::calendar::google {
namespace {

using zarp::test_support::j;

// Not being a master is a successful empty result. An error arises where a non-empty recurrence
// comes without an id; an empty id passes through as it is.
TEST(GoogleEventChecks, SeriesMasterNeedsANonEmptyRecurrenceAndAnId) {
  EXPECT_EQ(google_series_master_id(j(R"({"id":"e1"})")).value(), std::nullopt);
  EXPECT_EQ(google_series_master_id(j(R"({"id":"e1","recurrence":[]})")).value(), std::nullopt);
  EXPECT_EQ(google_series_master_id(j(R"({"id":"e1","recurrence":["RRULE:FREQ=DAILY"]})")).value(), "e1");
  EXPECT_EQ(google_series_master_id(j(R"({"id":"","recurrence":["RRULE:FREQ=DAILY"]})")).value(), "");
  auto missing = google_series_master_id(j(R"({"recurrence":["RRULE:FREQ=DAILY"]})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Google 没有返回系列标识");
}

// A wrongly typed status, a missing request or a non-object document counts as not failed.
TEST(GoogleEventChecks, ConferenceFailedOnlyForTheFailureText) {
  EXPECT_TRUE(
      google_conference_failed(j(R"({"conferenceData":{"createRequest":{"status":{"statusCode":"failure"}}}})")));
  EXPECT_FALSE(
      google_conference_failed(j(R"({"conferenceData":{"createRequest":{"status":{"statusCode":"success"}}}})")));
  EXPECT_FALSE(google_conference_failed(j(R"({"conferenceData":{"createRequest":{"status":{"statusCode":3}}}})")));
  EXPECT_FALSE(google_conference_failed(j(R"({"conferenceData":{}})")));
  EXPECT_FALSE(google_conference_failed(j("[]")));
}

}  // namespace
}  // namespace zarp::calendar::google
