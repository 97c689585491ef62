/*
 * Checks the tokenizer-free HTML conversion against a table of inputs, and the two functions that
 * read online-meeting and body fields from an event. The event cases cover wrong JSON types as
 * well as right ones, since those must give false or nothing instead of an exception.
 */
#include <gtest/gtest.h>

#include "zarp/calendar/meeting/outlook_body.h"

namespace zarp::calendar {
namespace {

TEST(HtmlToPlainText, Table) {
  struct Case {
    std::string_view html;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"<p>a</p><p>b</p>", "a\nb"},
      {"&amp;lt;", "&lt;"},
      {"a<br/>b<BR>c< br >d", "a\nb\nc\nd"},
      {"a > b", "a > b"},
      {"<div>x<span>y</span></div>", "xy"},
      {"x <unclosed tag", "x"},
      {"a&nbsp;&nbsp;b &quot;q&quot; &#39;s&#39; &gt;", "a  b \"q\" 's' >"},
      {"<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
      {"\u3000text\u00a0 ", "text"},
      {"a<<b>c", "ac"},  // a second "<" restarts the tag
      {"line  with   spaces\n\nkept", "line  with   spaces\n\nkept"},
  };
  // EXPECT goes on after a mismatch, and the printed HTML tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(html_to_plain_text(c.html), c.text) << c.html;
}

TEST(OutlookEventFields, OnlineMeetingAndHtmlBody) {
  // Dereferences the parse result at once, so each literal here must be valid JSON.
  const auto j = [](std::string_view s) { return *parse_json(s); };
  EXPECT_TRUE(outlook_is_online_meeting(j(R"({"isOnlineMeeting":true})")));
  // The flag counts only as a JSON boolean; the text "true" is ignored.
  EXPECT_FALSE(outlook_is_online_meeting(j(R"({"isOnlineMeeting":"true"})")));
  EXPECT_FALSE(outlook_is_online_meeting(j(R"({"isOnlineMeeting":false,"onlineMeeting":null})")));
  EXPECT_TRUE(outlook_is_online_meeting(j(R"({"onlineMeeting":{}})")));
  EXPECT_TRUE(outlook_is_online_meeting(j(R"({"onlineMeetingUrl":""})")));
  EXPECT_FALSE(outlook_is_online_meeting(j(R"({"onlineMeetingUrl":1})")));
  EXPECT_FALSE(outlook_is_online_meeting(j(R"([true])")));

  // The type is compared without regard to case.
  EXPECT_EQ(outlook_html_body(j(R"({"body":{"contentType":"HTML","content":"<p>x</p>"}})")),
            std::optional<std::string>("<p>x</p>"));
  EXPECT_EQ(outlook_html_body(j(R"({"body":{"contentType":"text","content":"x"}})")), std::nullopt);
  EXPECT_EQ(outlook_html_body(j(R"({"body":{"contentType":"html","content":null}})")), std::nullopt);
  EXPECT_EQ(outlook_html_body(j(R"({"body":"html"})")), std::nullopt);
}

}  // namespace
}  // namespace zarp::calendar
