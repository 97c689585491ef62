// The display texts: one-line cuts in user-perceived characters, agent
// markup, Markdown to plain text, rule lines, Codex's background prompts and
// relative ages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "agents/sessions/display_text.h"
#include "agents/sessions/session_rules.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

// The island decides its language once per process: English here.
const bool kEnglish = [] { return ::setenv("LANGUAGE", "en", 1) == 0; }();

// The limit counts grapheme clusters, not UTF-16 units: the family emoji is eight units but fits a
// limit of 1, and two accented letters fit a limit of 2. The ellipsis comes on top of the limit,
// so "abcde" cut at 4 yields five characters. U+2028 separates lines as a newline does, while a
// tab inside a line stays.
TEST(SingleLine, JoinsTrimmedLinesAndCutsByGraphemes) {
  struct Case {
    QString text;
    qsizetype limit;
    QString expected;
  } cases[] = {
      {"  one \r\n\n two\tthree \u2028 four  ", 100, "one two\tthree four"},
      {"a\tb", 10, "a\tb"},
      {"abcde", 5, "abcde"},
      {"abcde", 4, "abcd\u2026"},
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467x", 1, "\U0001F469\u200D\U0001F469\u200D\U0001F467\u2026"},
      {"e\u0301e\u0301", 2, "e\u0301e\u0301"},
      {"  \n \u0085 ", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(singleLine(c.text, c.limit), c.expected);
  }
}

// An opening tag with no closing one goes when it is the entire text, but stays when words follow
// it. The AGENTS.md heading likewise goes with its block when nothing else is left, and stays when
// real words come after.
TEST(StripAgentMarkup, RemovesElementsInstructionBlocksAndBareTags) {
  struct Case {
    QString text;
    QString expected;
  } cases[] = {
      {"<command-name>/clear</command-name>\n<command-args></command-args>", ""},
      {"<local-command-stdout>", ""},
      {"<tag1> text after", "<tag1> text after"},
      {"# AGENTS.md instructions for /w\n\n<INSTRUCTIONS>\nbe nice\n</INSTRUCTIONS>", ""},
      {"# AGENTS.md instructions for /w\n<INSTRUCTIONS>x</INSTRUCTIONS>\nreal words",
       "# AGENTS.md instructions for /w\n\nreal words"},
      {"<system-reminder a=\"1\">\nsecret\n</system-reminder>  fix the bug ", "fix the bug"},
      {"<b>one</b> and <b>two</b>", "and"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(stripAgentMarkup(c.text), c.expected);
  }
}

// The answers of one block are joined by newlines, and an entry with no "answer" key is skipped.
TEST(QuestionReplies, AnswersReplaceTheirBlocks) {
  const QString open = "<send_user_message_question_reply>";
  const QString close = "</send_user_message_question_reply>";
  EXPECT_EQ(
      replaceQuestionReplies("before " + open + R"([{"answer":"yes"},{"answer":"blue"},{"q":1}])" + close + " after"),
      "before yes\nblue after");
  // A block whose body does not parse is replaced by nothing, and the scan goes on to the next:
  // "a", "b" and "2" remain.
  EXPECT_EQ(replaceQuestionReplies("a" + open + "not json" + close + "b" + open + R"([{"answer":"2"}])" + close),
            "ab2");
  // Without a closing tag the text comes back unchanged.
  EXPECT_EQ(replaceQuestionReplies("a" + open + R"([{"answer":"x"}])"), "a" + open + R"([{"answer":"x"}])");
}

TEST(IdeRequest, TakesTheRequestOrTheLabels) {
  EXPECT_EQ(extractIDERequest("# Context from my IDE setup:\n\n## Active file: a.ts\n\n## My request:\n  rename it \n"),
            "rename it");
  // The request is empty here, so the labels take its place. "Open tabs" has nothing after its
  // colon and is left out.
  EXPECT_EQ(extractIDERequest("# Context from my IDE setup:\n## Active file: a.ts\n## Open tabs:\n## My request:\n"),
            "[Active file]");
  // Text that does not begin with the context heading is returned as it was, leading spaces
  // included.
  EXPECT_EQ(extractIDERequest("  # Not a context\n## My request: x"), "  # Not a context\n## My request: x");
}

TEST(PlainTextFromMarkdown, DropsLineMarksLinksEmphasisAndTicks) {
  // "#tag" has no space after the mark and is no heading, single asterisks stay, and an image
  // loses its link part but keeps the "!".
  EXPECT_EQ(plainTextFromMarkdown("## Title\n  - item\n> > quoted\n\n#tag *soft* **hard** `code` [site](http://x) "
                                  "![img](a.png)"),
            "Title\nitem\n> quoted\n\n#tag *soft* hard code site !img");
  // Only one line mark is taken per line, so the dash behind the quote mark stays.
  EXPECT_EQ(plainTextFromMarkdown("> - bullet"), "- bullet");
}

TEST(RuleLinesAndBackgroundPrompts, AreRecognised) {
  EXPECT_EQ(nonEmptyLines("  a \n\n b\r\nb \u2029"), (QStringList{"a", "b", "b"}));
  // The marker counts anywhere in the text, but only for the source "codex".
  EXPECT_TRUE(isCodexInternalPrompt("codex", "xx ## Memory Writing Agent: yy"));
  EXPECT_FALSE(isCodexInternalPrompt("claude", "xx ## Memory Writing Agent: yy"));
  EXPECT_FALSE(isCodexInternalPrompt("codex", "plain words"));
}

TEST(RelativeAge, MinutesHoursAndCalendarDays) {
  // The labels compared below are English, so a failed setenv has to stop the test here.
  ASSERT_TRUE(kEnglish);
  const QDateTime now = at(100000);
  EXPECT_EQ(relativeAgeLabel(now.addSecs(59 * -1), now), "now");
  EXPECT_EQ(relativeAgeLabel(now.addSecs(30), now), "now");
  EXPECT_EQ(relativeAgeLabel(now.addSecs(-60), now), "1m");
  EXPECT_EQ(relativeAgeLabel(now.addSecs(-3599), now), "59m");
  EXPECT_EQ(relativeAgeLabel(now.addSecs(-3600), now), "1h");
  EXPECT_EQ(relativeAgeLabel(now.addSecs(-86399), now), "23h");
  // Days are counted as local calendar dates: 25 hours before noon on the 10th is 11:00 on the
  // 9th, one date back.
  const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
  EXPECT_EQ(relativeAgeLabel(noon.addSecs(-25 * 3600), noon), "1d");
  // The same 25 hours from 00:30 on the 10th lead to 23:30 on the 8th, two dates back.
  const QDateTime halfPastMidnight(QDate(2026, 3, 10), QTime(0, 30), Qt::LocalTime);
  EXPECT_EQ(relativeAgeLabel(halfPastMidnight.addSecs(-25 * 3600), halfPastMidnight), "2d");
}

TEST(OwnAssistant, IsLabelledEvenWithARoot) {
  AgentSession s = sessionOf("s", AgentStatus::ready, at(0));
  s.cwd = "/tmp/zarp-calendar-agent-7";
  // The name of the working directory decides the label, although a root is set as well.
  s.root = "/tmp";
  EXPECT_EQ(sessionLabel(s, "/home/u"), "Zarp Assistant");
}

}  // namespace
}  // namespace zarp::native_island
