/*
 * Checks how meeting links are picked out of free text, how a whole text is judged to be a meeting
 * address, and how Teams join links are told apart from other Teams pages. Most cases are rows of
 * input and expected result, where an empty optional means that no link may come back. The input
 * is streamed into the assertion, so a failing row names itself. One test computes its
 * expectations with is_meeting_url, which ties the text search to the whole-address check.
 */
#include "zarp/calendar/meeting/meeting_link.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

using Opt = std::optional<std::string>;

// The accepted rows fix where a link ends: closing brackets, quotes, trailing punctuation and an
// ideographic space stay outside it, while the comma inside `pwd=a,b` belongs to it. The refused
// rows fix the host rule: a subdomain of a meeting host counts, but a longer name that merely
// starts or ends with one does not.
TEST(FindMeetingLink, Table) {
  struct Case {
    std::string_view text;
    Opt expected;
  };
  const std::vector<Case> cases = {
      {"Join https://zoom.us/j/123.", "https://zoom.us/j/123"},
      {"(https://teams.microsoft.com/l/meetup-join/abc)", "https://teams.microsoft.com/l/meetup-join/abc"},
      {"See https://example.com/page then https://meet.google.com/abc-defg-hij",
       "https://meet.google.com/abc-defg-hij"},
      {"https://acme.zoom.us/j/1;,.", "https://acme.zoom.us/j/1"},
      {"<https://meet.google.com/x>", "https://meet.google.com/x"},
      {"[https://facetime.apple.com/join#v=1]", "https://facetime.apple.com/join#v=1"},
      {"\"https://zoomgov.com/j/9\"", "https://zoomgov.com/j/9"},
      {"https://meet.google.com/x\u3000next", "https://meet.google.com/x"},
      {"https://ZOOM.US/j/1", "https://ZOOM.US/j/1"},      // the text as written
      {"https://https://zoom.us/j", "https://zoom.us/j"},  // the next occurrence is tried
      {"https://zoom.us:8443/j?pwd=a,b", "https://zoom.us:8443/j?pwd=a,b"},
      {"http://zoom.us/j/1", {}},
      {"https://user@zoom.us/j/1", {}},
      {"https://:pw@zoom.us/j/1", {}},
      {"https://zoom.us.evil.example/j", {}},
      {"https://notzoom.us/j", {}},
      {"HTTPS://zoom.us/j", {}},  // the search is case-sensitive
      {"https://teams.microsoft.com.evil/meet/1", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_meeting_link(c.text), c.expected) << c.text;
}

// The search skips the URL parse for hosts that plainly are no meeting host;
// where the parser rewrites a host (case, port, percent escapes, extra
// slashes, a backslash, numbers) its answer must still be the parser's.
TEST(FindMeetingLink, AgreesWithTheUrlParserWhereItRewritesTheHost) {
  const std::vector<std::string_view> addresses = {
      "https://ZooM.Us:443/j/1", "https://zoom%2Eus/j/1", "https://zoom%2eus/j/1", "https:///zoom.us/j/1",
      "https://\\\\zoom.us/j/1", "https://zoom.us\\j/1",  "https://zoom.us./j/1",  "https://0x7f.1/j",
      "https://[::1]/j",         "https://a.ZOOM.us/j",   "https://zoom.us%3A/j",  "https://acme.zoom.us:x/j",
  };
  int meeting = 0;
  for (std::string_view address : addresses) {
    // On a match the search must return the address as typed, not the parser's normal form.
    const Opt expected = is_meeting_url(address) ? Opt(std::string(address)) : Opt();
    meeting += expected.has_value();
    EXPECT_EQ(find_meeting_link(address), expected) << address;
  }
  EXPECT_GE(meeting, 3);  // the table holds meeting links, not only refusals
}

// The second text matters only when the first is absent or holds no meeting link; an ordinary web
// address counts as none.
TEST(MeetingLinkInTexts, FirstTextWins) {
  EXPECT_EQ(meeting_link_in_texts(std::nullopt, "x https://zoom.us/j/1"), Opt("https://zoom.us/j/1"));
  EXPECT_EQ(meeting_link_in_texts("https://meet.google.com/a", "https://zoom.us/j"), Opt("https://meet.google.com/a"));
  EXPECT_EQ(meeting_link_in_texts("no link here", "https://zoom.us/j/2"), Opt("https://zoom.us/j/2"));
  EXPECT_EQ(meeting_link_in_texts(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(meeting_link_in_texts("https://example.com", std::nullopt), std::nullopt);
}

TEST(TeamsMeetingLink, Table) {
  struct Case {
    std::string_view text;
    Opt href;
  };
  const std::vector<Case> cases = {
      {"https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0?context=%7b%7d",
       "https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0?context=%7b%7d"},
      {"https://TEAMS.microsoft.com:443/meet/123?p=abc", "https://teams.microsoft.com/meet/123?p=abc"},
      {"https://teams.live.com/meet/9", "https://teams.live.com/meet/9"},
      {"https://teams.live.com/l/meetup-join/x", {}},
      {"https://teams.microsoft.com/other", {}},
      {"https://teams.microsoft.com/meetup-join/x", {}},
      {"http://teams.microsoft.com/meet/1", {}},
      {"https://u:p@teams.microsoft.com/meet/1", {}},
      {"https://teams.cloud.microsoft/meet/1", {}},
      {"not a url", {}},
  };
  for (const auto& c : cases) {
    // The result is a parsed URL, so href() gives its normal form: `TEAMS` comes back in lower
    // case and the default port `:443` is dropped.
    auto link = teams_meeting_link(c.text);
    EXPECT_EQ(link ? Opt(link->href()) : std::nullopt, c.href) << c.text;
  }
  // The cloud host is a meeting address, just not a join link.
  EXPECT_TRUE(is_meeting_url("https://teams.cloud.microsoft/meet/1"));
}

// A meeting host before an `@` is user information and one inside a query is data, so neither
// makes the address a meeting link.
TEST(IsMeetingUrl, WholeTextOnly) {
  EXPECT_TRUE(is_meeting_url("https://us02web.zoom.us/j/1?pwd=x#success"));
  EXPECT_TRUE(is_meeting_url(" https://meet.google.com/a "));  // URL parsing trims spaces
  EXPECT_FALSE(is_meeting_url("join at https://meet.google.com/a"));
  EXPECT_FALSE(is_meeting_url("https://zoom.us@evil.example/j"));
  EXPECT_FALSE(is_meeting_url("https://evil.example/?u=https://zoom.us"));
}

}  // namespace
}  // namespace zarp::calendar
