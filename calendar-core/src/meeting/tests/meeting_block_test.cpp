/*
 * Tests the locator together with the functions that read and rewrite bodies around its result. A
 * fixture builds a realistic body from named pieces, so expectations are put together from the
 * same pieces instead of counted offsets. The locator tests cover both ways of finding a block,
 * the choice between candidates, each kind of refusal and the exact limits. The later tests run
 * the located block through reading and writing, including a full round trip, where the
 * description and the block bytes must both come back.
 */
#include "zarp/calendar/meeting/meeting_block.h"

#include <gtest/gtest.h>

#include "zarp/calendar/meeting/outlook_body.h"
#include "zarp/calendar/text/html_tokenizer.h"

namespace zarp::calendar {
namespace {

// The path starts with "/l/meetup-join/", which is what makes this a Teams join link for the
// locator.
constexpr std::string_view kJoin = "https://teams.microsoft.com/l/meetup-join/19%3ameeting_A%40thread.v2/0";
// 80 underscores, well over the 20 that a separator needs.
const std::string kLine(80, '_');

// An Outlook-style online-meeting body, kept in pieces so tests can name the
// exact bytes that must survive a rewrite.
struct Fixture {
  std::string head = "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head><body>";
  std::string user_before = "\n<div>Agenda:   first\n item<br>second</div>\n";
  // The line break after the tag is not part of it. Only the tags of enclosing elements survive a
  // rewrite, so the break disappears from the expected output.
  std::string outer_open = "<div style=\"width:100%\">\n";
  // Carries the prefixed marker class and encloses the link, but the separators inside take
  // precedence, so it ends up as an ancestor and not as the block.
  std::string inner_open = "<div class=\"x_me-email-text\" lang=\"en-US\">\n";
  // Both separator paragraphs are direct children of the inner div, as the pairing of siblings
  // requires. The marker span does not enclose the link and so could not be a fallback block.
  std::string block =
      "<p>" + kLine + "</p>\n<div><span class=\"me-email-text\">Microsoft Teams meeting</span></div>\n" +
      "<div><a class=\"me-email-headline\" href=\"" + std::string(kJoin) +
      "\" target=\"_blank\">Join the meeting now</a></div>\n<div>Meeting ID: 123</div>\n<p>" + kLine + "</p>";
  std::string inner_close = "\n</div>";
  std::string outer_close = "\n</div>\n";
  // Stands outside the wrappers and after the block, so a rewrite must keep it while the text that
  // follows goes.
  std::string comment = "<!-- trailing note -->";
  std::string user_after = "\n<div>After</div>\n";
  std::string tail = "</body></html>";

  std::string html() const {
    return head + user_before + outer_open + inner_open + block + inner_close + outer_close + comment + user_after +
           tail;
  }
};

// The locator takes only the join link from the event, so tests that call it directly may pass any
// `html`. The content matters to outlook_meeting_body_text, which reads it from here.
Json event_with(std::string_view html, std::string_view join = kJoin) {
  Json event = Json::object();
  event["isOnlineMeeting"] = true;
  event["onlineMeeting"] = Json::object({{"joinUrl", std::string(join)}});
  event["body"] = Json::object({{"contentType", "html"}, {"content", std::string(html)}});
  return event;
}

TEST(LocateMeetingBlock, FailureTextIsTheUsersText) {
  EXPECT_EQ(errors::kMeetingBodyUnsafe, "无法安全识别在线会议正文，请刷新后重试或在 Outlook 中编辑");
  // 24 characters of three bytes, the comma included, make 72; "Outlook" and two spaces add 9.
  EXPECT_EQ(errors::kMeetingBodyUnsafe.size(), 81u);
}

TEST(LocateMeetingBlock, FindsTheBlockBetweenSeparatorLines) {
  const Fixture f;
  const std::string html = f.html();
  auto block = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(block.ok()) << block.error();
  // The body range is the inner one, so both body tags stay outside it.
  EXPECT_EQ(block->bodyStart, f.head.size());
  EXPECT_EQ(block->bodyEnd, html.size() - f.tail.size());
  EXPECT_EQ(html.substr(block->blockStart, block->blockEnd - block->blockStart), f.block);
  // The two wrappers only. The body itself is not an ancestor, and the user's divs are siblings of
  // the outer one.
  ASSERT_EQ(block->ancestors.size(), 2u);
  const auto& outer = block->ancestors[0];
  EXPECT_EQ(html.substr(outer.outerStart, outer.innerStart - outer.outerStart), "<div style=\"width:100%\">");
  EXPECT_EQ(html.substr(outer.innerEnd, outer.outerEnd - outer.innerEnd), "</div>");
  const auto& inner = block->ancestors[1];
  EXPECT_EQ(html.substr(inner.outerStart, inner.innerStart - inner.outerStart),
            "<div class=\"x_me-email-text\" lang=\"en-US\">");
  // Kept spans: the style in the head and the comment after the block.
  ASSERT_EQ(block->keptSpans.size(), 2u);
  EXPECT_EQ(html.substr(block->keptSpans[0].first, block->keptSpans[0].second - block->keptSpans[0].first),
            "<style>p{margin:0}</style>");
  EXPECT_EQ(html.substr(block->keptSpans[1].first, block->keptSpans[1].second - block->keptSpans[1].first), f.comment);
}

TEST(LocateMeetingBlock, FallsBackToTheTextMarkerWithoutSeparators) {
  // No div here holds 20 characters of underscores and dots, so there is no separator pair and the
  // marker div becomes the block, its own tags included.
  const std::string html = "<div>note</div><div class=\"me-email-text\"><a href=\"" + std::string(kJoin) +
                           "\">Join</a> <span>ID 1</span></div><div>after</div>";
  auto block = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(block.ok()) << block.error();
  EXPECT_EQ(block->bodyStart, 0u);  // no body: the whole text
  EXPECT_EQ(block->bodyEnd, html.size());
  EXPECT_EQ(html.substr(block->blockStart, block->blockEnd - block->blockStart),
            "<div class=\"me-email-text\"><a href=\"" + std::string(kJoin) + "\">Join</a> <span>ID 1</span></div>");
  EXPECT_TRUE(block->ancestors.empty());
}

TEST(LocateMeetingBlock, ChoosesTheShortestCandidate) {
  // Separators at two levels around the link: the inner pair wins.
  const std::string sep = "<div>" + kLine + "</div>";
  // A separator takes 5 + 80 + 6 = 91 bytes. The outer pair spans two more of them and the tags of
  // the middle div, 193 bytes more than the inner pair.
  const std::string inner = sep + "<a href=\"" + std::string(kJoin) + "\">Join</a>" + sep;
  const std::string html = "<body>" + sep + "<div>" + inner + "</div>" + sep + "</body>";
  auto block = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(block.ok()) << block.error();
  EXPECT_EQ(html.substr(block->blockStart, block->blockEnd - block->blockStart), inner);
  // Just the div between the two levels; the climb stops at the body.
  ASSERT_EQ(block->ancestors.size(), 1u);
}

TEST(LocateMeetingBlock, RefusesWhatItCannotReadSafely) {
  const Fixture f;
  const std::string good = f.html();
  // Differs from kJoin in one letter of the path, so the link is a proper Teams link that belongs
  // to another event.
  const std::string other_meeting = "https://teams.microsoft.com/l/meetup-join/19%3ameeting_B%40thread.v2/0";
  struct Case {
    const char* name;
    std::string html;
    Json event;
  };
  // Most rows are a working body with one thing wrong, so that a refusal points at that one rule.
  // In the short-separator row, 19 underscores stand on one side and a full line on the other.
  const std::vector<Case> cases = {
      {"two bodies", "<body>" + good + "</body>", event_with("")},
      {"unclosed div", good + "<div>", event_with("")},
      {"mis-nested end tag", "<div><span>" + f.block + "</div></span>", event_with("")},
      {"tokenizer error", "<div a=1 a=2>" + f.block + "</div>", event_with("")},
      {"no anchors", "<body><p>" + kLine + "</p><p>" + kLine + "</p></body>", event_with("")},
      {"link of another meeting", good, event_with("", other_meeting)},
      {"marker links only, no join link",
       "<p>" + kLine + "</p><a class=\"me-email-link\" href=\"https://example.com\">x</a><p>" + kLine + "</p>",
       event_with("")},
      {"no separators and no marker", "<div><a href=\"" + std::string(kJoin) + "\">Join</a></div>", event_with("")},
      {"separator too short",
       "<p>" + std::string(19, '_') + "</p><a href=\"" + std::string(kJoin) + "\">J</a><p>" + kLine + "</p>",
       event_with("")},
      {"separator with other text",
       "<p>" + kLine + "x</p><a href=\"" + std::string(kJoin) + "\">J</a><p>" + kLine + "</p>", event_with("")},
      {"over 2000000 bytes", good + std::string(2'000'001 - good.size(), ' '), event_with("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = locate_meeting_block(c.html, c.event);
    // ASSERT, since the next line reads the error and only a failure has one.
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error(), errors::kMeetingBodyUnsafe);
  }
}

// Adds as many end tags as start tags, so that only the depth can cause a refusal.
std::string wrapped(const std::string& inner, int depth) {
  std::string html;
  for (int i = 0; i < depth; ++i) html += "<div>";
  html += inner;
  for (int i = 0; i < depth; ++i) html += "</div>";
  return html;
}

// Equals the locator's element count, which grows by one for each start tag, void ones included.
size_t start_tags(std::string_view html) {
  size_t n = 0;
  for (const auto& t : tokenize_html(html)) n += t.kind == HtmlTokenKind::StartTag;
  return n;
}

TEST(LocateMeetingBlock, OpenElementAndElementCountLimits) {
  const Fixture f;
  // The block nests two levels (div > span): 126 wrappers reach 128 open
  // elements exactly, 127 would need a 129th.
  EXPECT_TRUE(locate_meeting_block(wrapped(f.block, 126), event_with("")).ok());
  // With 127 wrappers and the div inside the block, 128 elements are open when the span arrives.
  auto deep = locate_meeting_block(wrapped(f.block, 127), event_with(""));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), errors::kMeetingBodyUnsafe);

  // 20,000 elements are read; the 20,001st start tag is refused.
  const std::string base = f.html();
  // The fixture has 17 start tags, so 19,983 are added.
  const size_t missing = 20'000 - start_tags(base);
  std::string padding;
  // Each pair closes at once, so the depth limit is not touched, and at 7 bytes each the text
  // stays far below the size limit.
  for (size_t i = 0; i < missing; ++i) padding += "<i></i>";
  std::string full = base;
  // Goes in just before the closing body tag, behind the block, so the block itself is unchanged.
  full.insert(full.size() - f.tail.size(), padding);
  ASSERT_EQ(start_tags(full), 20'000u);
  EXPECT_TRUE(locate_meeting_block(full, event_with("")).ok());
  // A void element never opens, yet it counts towards the limit.
  full.insert(full.size() - f.tail.size(), "<br>");
  auto many = locate_meeting_block(full, event_with(""));
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error(), errors::kMeetingBodyUnsafe);
}

TEST(LocateMeetingBlock, AcceptsExactlyTheSizeLimit) {
  const Fixture f;
  std::string html = f.html();
  // Both sizes are taken before the insertion, so the result is exactly 2,000,000 bytes. The
  // spaces are not counted as text.
  html.insert(html.size() - f.tail.size(), std::string(2'000'000 - html.size(), ' '));
  ASSERT_EQ(html.size(), 2'000'000u);
  EXPECT_TRUE(locate_meeting_block(html, event_with("")).ok());
}

TEST(LocateMeetingBlock, JoinLinkFromOnlineMeetingUrlOrAnyTeamsLink) {
  const Fixture f;
  const std::string html = f.html();
  // Has no onlineMeeting at all, so the locator goes on to the second field.
  Json by_url = Json::object({{"onlineMeetingUrl", std::string(kJoin)}});
  EXPECT_TRUE(locate_meeting_block(html, by_url).ok());
  // Without a join link in the event any Teams join link in the body counts.
  EXPECT_TRUE(locate_meeting_block(html, Json::object()).ok());
  // A joinUrl that is no Teams link means "no join link", not "no match".
  Json zoom = Json::object({{"onlineMeeting", Json::object({{"joinUrl", "https://zoom.us/j/1"}})}});
  EXPECT_TRUE(locate_meeting_block(html, zoom).ok());
}

TEST(OutlookMeetingBodyText, LeavesOutTheBlockAndFoldsWhiteSpace) {
  const Fixture f;
  const std::string html = f.html();
  // The three line breaks after "second" come from the end of the user's div and the two wrappers'
  // end tags; the block between them adds none. The spaces and the line break inside "Agenda" fold
  // to single spaces.
  EXPECT_EQ(outlook_meeting_body_text(event_with(html)),
            std::optional<std::string>("Agenda: first item\nsecond\n\n\nAfter"));

  // Not an online meeting, no HTML body, or no block: nothing (callers fall back).
  Json plain = event_with(html);
  // The HTML body stays, so only the missing meeting fields can explain the empty result.
  plain.erase("isOnlineMeeting");
  plain.erase("onlineMeeting");
  EXPECT_EQ(outlook_meeting_body_text(plain), std::nullopt);
  Json text_body = event_with(html);
  text_body["body"]["contentType"] = "text";
  EXPECT_EQ(outlook_meeting_body_text(text_body), std::nullopt);
  // The extra div is never closed, so the locator refuses and there is no text.
  EXPECT_EQ(outlook_meeting_body_text(event_with("<div>" + html)), std::nullopt);
}

TEST(OutlookMeetingBodyText, SkipsHeadStyleAndScript) {
  const std::string block = "<div class=\"me-email-text\"><a href=\"" + std::string(kJoin) + "\">Join</a></div>";
  // The title lies before the body range and is not read at all, whereas the style and the script
  // are inside it and must be skipped.
  const std::string html =
      "<html><head><title>T</title></head><body><style>.a{}</style>one<br>  two  <script>x()</script>"
      "three" +
      block + "</body></html>";
  EXPECT_EQ(outlook_meeting_body_text(event_with(html)), std::optional<std::string>("one\ntwo three"));
}

TEST(OutlookMeetingBodyHtml, ReplacesTheUserTextAndKeepsEverythingElseByteForByte) {
  const Fixture f;
  const std::string html = f.html();
  auto block = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(block.ok());

  // Has all three line-end cases that matter: "\r\n", a lone "\r", and a double space on the same
  // line as plain text.
  const std::string written = outlook_meeting_body_html(html, *block, "New  plan\r\nline 2 & <b> \"q\" 'a'\rend");
  // The wrappers follow each other without the line breaks they had, and the user's text on both
  // sides is gone.
  const std::string expected = f.head +
                               "<div>New &nbsp;plan<br>line 2 &amp; &lt;b&gt; &quot;q&quot; &#39;a&#39;<br>end</div>" +
                               "<div style=\"width:100%\">" + "<div class=\"x_me-email-text\" lang=\"en-US\">" +
                               f.block + "</div></div>" + f.comment + f.tail;
  EXPECT_EQ(written, expected);

  // Written back and read again: the description comes back and the block
  // is found in the same bytes.
  auto again = locate_meeting_block(written, event_with(written));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(written.substr(again->blockStart, again->blockEnd - again->blockStart), f.block);
  // "New &nbsp;plan" reads back with two spaces, and the final break from the description's div is
  // trimmed.
  EXPECT_EQ(outlook_meeting_body_text(event_with(written)),
            std::optional<std::string>("New  plan\nline 2 & <b> \"q\" 'a'\nend"));
}

TEST(OutlookMeetingBodyHtml, EmptyDescriptionWritesNoDiv) {
  const Fixture f;
  const std::string html = f.html();
  auto block = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(block.ok());
  const std::string written = outlook_meeting_body_html(html, *block, "");
  // The head is followed directly by the wrappers, with nothing in place of the old text.
  EXPECT_EQ(written, f.head + "<div style=\"width:100%\"><div class=\"x_me-email-text\" lang=\"en-US\">" + f.block +
                         "</div></div>" + f.comment + f.tail);
  EXPECT_EQ(written.find("<div></div>"), std::string::npos);
}

TEST(OutlookMeetingBodyHtml, KeepsCommentsAndStylesBeforeTheBlock) {
  const std::string block = "<div class=\"me-email-text\"><a href=\"" + std::string(kJoin) + "\">Join</a></div>";
  // The "<x>" belongs to the comment. Read as a tag it would stay open and the body would be
  // refused.
  const std::string html =
      "<body><!--[if mso]><x><![endif]--><p>old</p><style>.z{}</style>" + block + "<p>old 2</p></body>";
  auto located = locate_meeting_block(html, event_with(html));
  ASSERT_TRUE(located.ok()) << located.error();
  // The comment and the style keep their order but now follow the new description, while the old
  // paragraphs on both sides are dropped.
  EXPECT_EQ(outlook_meeting_body_html(html, *located, "new"),
            "<body><div>new</div><!--[if mso]><x><![endif]--><style>.z{}</style>" + block + "</body>");
}

}  // namespace
}  // namespace zarp::calendar
