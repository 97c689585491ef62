/*
 * Covers the subscription helpers from link to events: which links and redirects are accepted and
 * in what form, how labels and windows are derived, which downloads count as complete, and what
 * the mapped events carry. Table cases hold either the expected value or the failure text, so they
 * also fix which of two errors is reported. Everything runs on literal text, with no network and
 * no clock.
 */
#include "zarp/calendar/dida/dida_feed.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

// Already in normalised form, so it serves both as input and as the expected result of the
// variants.
const std::string kLink = "https://dida365.com/pub/calendar/feeds/abc/basic.ics";

TEST(DidaSubscriptionUrl, OnlyHttpsLinksOfTheService) {
  // `ok` defaults to true, so only the refused links spell it out.
  struct Case {
    std::string link;
    std::string want;  // the normalised link, or the failure text
    bool ok = true;
  };
  const std::string foreign(errors::kDidaLinkForeign);
  // The accepted variants differ from the normal form in surrounding white space, including an
  // ideographic space, in letter case or in an explicit default port, and all come back as the
  // same text. Text that does not parse as an absolute link gets the invalid text; a link that
  // parses but breaks a rule gets the foreign text.
  const std::vector<Case> cases = {
      {kLink, kLink},
      {" \t" + std::string("https://DIDA365.COM/pub/calendar/feeds/abc/basic.ics") + "\n\xE3\x80\x80", kLink},
      {"HTTPS://dida365.com:443/pub/calendar/feeds/abc/basic.ics", kLink},
      {"https://api.dida365.com/feed?key=1", "https://api.dida365.com/feed?key=1"},
      {"https://evildida365.com/feed", foreign, false},
      {"https://dida365.com.evil.example/feed", foreign, false},
      {"http://dida365.com/feed", foreign, false},
      {"https://user@dida365.com/feed", foreign, false},
      {"https://:secret@dida365.com/feed", foreign, false},
      {"https://dida365.com/feed#top", foreign, false},
      {"https://dida365.com/feed#", foreign, false},
      {"https://dida365.com:8443/feed", foreign, false},
      {"webcal://dida365.com/feed", foreign, false},
      {"not a link", std::string(errors::kDidaLinkInvalid), false},
      {"   ", std::string(errors::kDidaLinkInvalid), false},
      {"/pub/calendar/feeds/abc/basic.ics", std::string(errors::kDidaLinkInvalid), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto got = dida_subscription_url(c.link);
    // The assertion has to come first, because the next line reads the value or the error
    // according to c.ok.
    ASSERT_EQ(got.ok(), c.ok);
    EXPECT_EQ(c.ok ? got.value() : got.error(), c.want);
  }
}

TEST(DidaRedirect, ResolvedAgainstTheLinkAndCheckedAgain) {
  struct Case {
    const char* target;
    std::string want;
    bool ok = true;
  };
  // A path starting with a slash replaces the whole path, and a bare file name replaces only the
  // last segment. A target starting with two slashes keeps the https scheme but brings its own
  // user and password, which are then refused. Only a target that cannot be parsed gives the
  // redirect text.
  const std::vector<Case> cases = {
      {"/pub/calendar/feeds/xyz/basic.ics", "https://dida365.com/pub/calendar/feeds/xyz/basic.ics"},
      {"other.ics", "https://dida365.com/pub/calendar/feeds/abc/other.ics"},
      {"https://cdn.dida365.com/f.ics", "https://cdn.dida365.com/f.ics"},
      {"https://evil.example/f.ics", std::string(errors::kDidaLinkForeign), false},
      {"http://dida365.com/f.ics", std::string(errors::kDidaLinkForeign), false},
      {"//user:pw@dida365.com/f.ics", std::string(errors::kDidaLinkForeign), false},
      {"https://[::1", std::string(errors::kDidaRedirect), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto got = resolve_dida_redirect(kLink, c.target);
    ASSERT_EQ(got.ok(), c.ok);
    EXPECT_EQ(c.ok ? got.value() : got.error(), c.want);
  }
  // The current link must itself be absolute; otherwise even a valid relative target has nothing
  // to resolve against.
  auto bad_base = resolve_dida_redirect("no base", "/x");
  ASSERT_FALSE(bad_base.ok());
  EXPECT_EQ(bad_base.error(), errors::kDidaRedirect);
}

TEST(DidaAccountLabel, StableHexPrefix) {
  std::string label = dida_account_label(kLink);
  // The prefix has 10 characters and the hash part 24, which makes 34.
  ASSERT_EQ(label.size(), 34u);
  EXPECT_TRUE(label.starts_with("dida-feed:"));
  EXPECT_EQ(label.substr(10).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(label, dida_account_label(kLink));
  // One more character in the link must change the label.
  EXPECT_NE(label, dida_account_label(kLink + "x"));
  // sha256("") = e3b0c44298fc1c149afbf4c8996fb924...
  EXPECT_EQ(dida_account_label(""), "dida-feed:e3b0c44298fc1c149afbf4c8");
}

TEST(DidaWindowCheck, BoundsAndForms) {
  struct Case {
    const char* start;
    const char* end;
    bool ok;
  };
  // 2024 is a leap year, so 366 days lead to 1 January 2025 and 4 more to 5 January. One
  // nanosecond beyond that is refused, while equal fractions on both ends cancel out. A space or a
  // lower-case t may separate date and time, but a time without an offset is refused.
  const std::vector<Case> cases = {
      {"2024-01-01T00:00:00Z", "2025-01-05T00:00:00Z", true},  // exactly 370 days
      {"2024-01-01T00:00:00Z", "2025-01-05T00:00:01Z", false},
      {"2024-01-01T00:00:00Z", "2025-01-05T00:00:00.000000001Z", false},
      {"2024-01-01T00:00:00.5Z", "2025-01-05T00:00:00.5Z", true},
      {"2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z", false},
      {"2024-01-02T00:00:00Z", "2024-01-01T00:00:00Z", false},
      {"2024-01-01 08:00:00+08:00", "2024-01-01t01:00:00z", true},
      {"2024-01-01", "2024-01-31", false},
      {"2024-01-01T00:00:00", "2024-01-31T00:00:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    auto got = check_dida_window(c.start, c.end);
    ASSERT_EQ(got.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(got.error(), errors::kDidaWindow);
    }
  }
  auto w = check_dida_window("2024-01-01 08:00:00+08:00", "2024-01-01T01:00:00Z").value();
  // 08:00 at offset +08:00 is midnight UTC, so the offset is applied and not merely accepted.
  EXPECT_EQ(w.start, tz::parse_rfc3339("2024-01-01T00:00:00Z"));

  // The quarter second must survive at both ends. From 1 June 2024, 365 days lead to 1 June 2025
  // and 5 more to 6 June.
  tz::Instant now = *tz::parse_rfc3339("2024-06-01T12:00:00.25Z");
  DidaWindow v = dida_validation_window(now);
  EXPECT_EQ(v.start, tz::parse_rfc3339("2024-05-31T12:00:00.25Z"));
  EXPECT_EQ(v.end, tz::parse_rfc3339("2025-06-06T12:00:00.25Z"));
}

TEST(DidaChecks, CalendarIdsAndFeedBodies) {
  EXPECT_TRUE(check_dida_calendar_ids({}).ok());
  EXPECT_TRUE(check_dida_calendar_ids({"dida-subscription", "dida-subscription"}).ok());
  // One unknown id spoils a list that also holds the known one, and the comparison is
  // case-sensitive.
  for (std::vector<std::string> ids : {std::vector<std::string>{"dida-subscription", "other"},
                                       std::vector<std::string>{"Dida-subscription"}, std::vector<std::string>{""}}) {
    Status s = check_dida_calendar_ids(ids);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), errors::kDidaCalendar);
  }

  const std::string wrapper = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  // The two marker lines take 32 bytes, and the padding fills the text up to exactly 8 MiB, the
  // largest size accepted.
  std::string exact = wrapper + std::string(kDidaMaxFeedBytes - wrapper.size(), 'x');
  EXPECT_TRUE(check_dida_feed_body(exact).ok());
  // In turn: one byte too long, no end marker, markers in lower case, and no text.
  for (const std::string& bad :
       {exact + "x", std::string("BEGIN:VCALENDAR\r\n"), std::string("begin:vcalendar end:vcalendar"), std::string()}) {
    Status s = check_dida_feed_body(bad);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), errors::kDidaFeedIncomplete);
  }
}

TEST(DidaFeedEvents, FixedCalendarAndNoAppLinks) {
  RemoteCalendar c = dida_subscription_calendar();
  EXPECT_EQ(c, (RemoteCalendar{"dida-subscription", "Dida365", "#4772fa", "Dida365", std::nullopt, false, false}));

  // The first event tries to set its own colour and both app links; the second is an all-day event
  // repeating on three days. The expansion therefore has to handle timed, all-day and recurring
  // entries in one feed.
  const std::string feed =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
      "BEGIN:VEVENT\r\nUID:task-1\r\nSUMMARY:Write report\r\nDTSTART:20240603T010000Z\r\nDTEND:20240603T020000Z\r\n"
      "COLOR:red\r\nX-ZARP-TASK-ID:t1\r\nX-ZARP-BLOCK-ID:b1\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:task-2\r\nSUMMARY:Daily\r\nDTSTART;VALUE=DATE:20240601\r\nDTEND;VALUE=DATE:20240602\r\n"
      "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  auto window = check_dida_window("2024-06-01T00:00:00Z", "2024-06-10T00:00:00Z").value();
  auto events = dida_feed_events(feed, window);
  ASSERT_TRUE(events.ok()) << events.error();
  // One timed event plus daily occurrences on 1, 2 and 3 June makes four, all inside the window.
  ASSERT_EQ(events.value().size(), 4u);
  // The loop covers the repeated occurrences too, so the fixed values must be set on each of them
  // and not just on the first event.
  for (const RemoteEvent& e : events.value()) {
    EXPECT_EQ(e.provider, "dida");
    EXPECT_EQ(e.color, "#4772fa");
    EXPECT_EQ(e.calendarId, "dida-subscription");
    EXPECT_EQ(e.calendarTitle, "Dida365");
    EXPECT_EQ(e.zarpTaskId, std::nullopt);
    EXPECT_EQ(e.zarpBlockId, std::nullopt);
    EXPECT_TRUE(e.id.starts_with("dida:dida-subscription:")) << e.id;
  }

  // An unreadable start time fails the whole feed instead of dropping that one event.
  auto broken = dida_feed_events(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:bad\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", window);
  EXPECT_FALSE(broken.ok());
}

}  // namespace
}  // namespace zarp::calendar
