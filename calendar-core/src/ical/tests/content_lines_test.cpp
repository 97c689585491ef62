#include "zarp/calendar/ical/content_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zarp::calendar {
namespace {

TEST(IcsUnfold, JoinsContinuationsAndNormalisesLineEnds) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"DESCRIPTION:ab\r\n cd\r\n", "DESCRIPTION:abcd\n"},
      {"DESCRIPTION:ab\n\tcd", "DESCRIPTION:abcd"},
      {"A:1\rB:2\r\nC:3", "A:1\nB:2\nC:3"},
      {"\n\nA:1\n\nB:2", "A:1\n\nB:2"},  // empty lines at the start vanish, later ones stay
      {" lead\nA:1", "lead\nA:1"},       // a continuation at the very start starts the text
      {"S:\xE4\xB8\r\n \xAD\xE6\x96\x87", "S:\xE4\xB8\xAD\xE6\x96\x87"},  // a fold inside a UTF-8 character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_unfold_lines(c.input), c.expected) << c.input;
}

// Names are case-insensitive: each comes out in upper case, and so does the
// component name of BEGIN and END, so that lookups and marker searches find
// them; parameters, values and lines that are no property stay as written.
TEST(IcsUnfold, NamesComeOutInUpperCase) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"begin:vcalendar\nbegin:vevent\nend:vevent", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT"},
      {"Dtstart;tzid=Europe/Berlin:20240101T090000", "DTSTART;tzid=Europe/Berlin:20240101T090000"},
      {"summary:Lunch: noon", "SUMMARY:Lunch: noon"},
      {"x-wr-calname:Family", "X-WR-CALNAME:Family"},
      {"summ\r\n ary:folded in the name", "SUMMARY:folded in the name"},
      {"Begin:VEvent\r\nEnd:vevent\r\n", "BEGIN:VEVENT\nEND:VEVENT\n"},
      {"begin:x-my-comp", "BEGIN:X-MY-COMP"},
      {"begin:not a name", "BEGIN:not a name"},
      {"begin;x=1:vevent", "BEGIN;x=1:vevent"},  // a BEGIN with parameters marks nothing
      {"some text: with a colon", "some text: with a colon"},
      {"no colon at all", "no colon at all"},
      {":value only", ":value only"},
      {"\xE4\xB8\xAD:x", "\xE4\xB8\xAD:x"},
      {"SUMMARY:already upper", "SUMMARY:already upper"},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_unfold_lines(c.input), c.expected) << c.input;
}

// Texts whose line ends, folds, blank lines and ill-formed bytes fall on
// every kind of piece boundary.
const std::vector<std::string> kPieceTexts = {
    "DESCRIPTION:ab\r\n cd\r\nA:1\rB:2\r\n\r\nC:3\r\n",
    "\n\n lead\nA:1\n\n\tmore\nB:\xE4\xB8\r\n \xAD\xE6\x96\x87\n",
    "S:\xFF\xFE\nT:\xE4\xB8\nU:\xF0\x9F\x98\r\n\xF0\x9F\x98\x80\n\x80"
    "end",
    "BEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VE\r\n VENT\r\nUID:2\r\nEND:VEV\r\n ENT\r\n",
    "A:1\r\r\nB:2\n\r\n",
    "begin:vevent\r\nsumm\r\n ary:x\r\ndtstart;tzid=Europe/Paris:20240506T183000\nend:vev\r\n ent\r\n",
    "",
};

TEST(IcsUnfold, PiecesJoinToTheWholeAndEndWithALineBreak) {
  for (const std::string& text : kPieceTexts) {
    for (size_t piece_bytes = 1; piece_bytes <= 24; ++piece_bytes) {
      std::vector<std::string> pieces;
      ics_unfold_in_pieces(text, piece_bytes, [&](std::string_view piece) { pieces.emplace_back(piece); });
      std::string joined;
      for (size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        EXPECT_FALSE(pieces[i].empty());
        if (i + 1 < pieces.size()) {
          EXPECT_TRUE(pieces[i].ends_with('\n')) << text << " in " << piece_bytes;
        }
      }
      EXPECT_EQ(joined, ics_unfold_lines(text)) << text << " in " << piece_bytes;
    }
  }
}

TEST(IcsStripNested, DropsAlarmLinesButKeepsEventLines) {
  std::string block =
      "BEGIN:VEVENT\nUID:1\nBEGIN:VALARM\nDESCRIPTION:alarm\nBEGIN:X\nY:1\nEND:X\nEND:VALARM\n"
      "DESCRIPTION:event\nEND:VEVENT";
  EXPECT_EQ(ics_strip_nested_components(block), "BEGIN:VEVENT\nUID:1\nDESCRIPTION:event\nEND:VEVENT");
  // A stray END never drives the depth below zero.
  EXPECT_EQ(ics_strip_nested_components("END:VALARM\nA:1"), "A:1");
}

TEST(IcsPropertyValue, FirstMatchByNameIgnoringCaseAndParameters) {
  std::string lines = "summary;LANGUAGE=en:Hello: world \nSUMMARY:second\n DESCRIPTION :x\nNOCOLON";
  EXPECT_EQ(ics_property_value(lines, "SUMMARY"), "Hello: world");
  EXPECT_EQ(ics_property_value(lines, "DESCRIPTION"), "x");
  EXPECT_EQ(ics_property_value(lines, "SUMMAR"), std::nullopt);
  EXPECT_EQ(ics_property_value(lines, "NOCOLON"), std::nullopt);
}

TEST(IcsTextProperty, ResolvesEscapesInOrder) {
  EXPECT_EQ(ics_text_property("DESCRIPTION:a\\,b\\;c\\nd\\Ne\\\\f", "DESCRIPTION"), "a,b;c\nd\\Ne\\f");
  // An escaped backslash followed by "n" stays a backslash and "n" (a text
  // such as C:\new written by any correct writer must read back as it was).
  EXPECT_EQ(ics_text_property("X:C:\\\\new", "X"), "C:\\new");
  EXPECT_EQ(ics_text_property("X:\\x trailing\\", "X"), "\\x trailing\\");
}

TEST(IcsPropertyTzid, SkipsLinesWithoutTzidAndStripsQuotes) {
  std::string lines = "DTSTART:20240101T000000\ndtstart;VALUE=DATE-TIME;tzid=\"Europe/Berlin\":20240101T000000";
  EXPECT_EQ(ics_property_tzid(lines, "DTSTART"), "Europe/Berlin");
  EXPECT_EQ(ics_property_tzid("DTSTART;VALUE=DATE:20240101", "DTSTART"), std::nullopt);
  // A quoted value with a colon ends the head early: quotes are not honoured.
  EXPECT_EQ(ics_property_tzid("DTSTART;TZID=\"a:b\":20240101T000000", "DTSTART"), "a");
}

TEST(IcsParamValue, QuotedPlainAndCaretEscapes) {
  struct Case {
    std::string head, name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"ATTENDEE;CN=\"A ^'B^' ; C\";ROLE=X", "CN", "A \"B\" ; C"},
      {"ATTENDEE;cn=Plain;ROLE=X", "CN", "Plain"},
      {"ATTENDEE;CN=\"unterminated", "CN", "unterminated"},
      {"ATTENDEE;CN=a^nb^^c", "CN", "a\nb^c"},
      {"ATTENDEE;CN=a^^nb", "CN", "a^nb"},  // an escaped caret does not start another escape
      {"ATTENDEE;ROLE=X", "CN", std::nullopt},
      {"ATTENDEE;XCN=1", "CN", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_param_value(c.head, c.name), c.expected) << c.head;
}

TEST(IcsParamRawValues, OneWalkFindsWhatEachLookupFinds) {
  // The shared walk must give each name its own first hit, also where one
  // parameter's quoted value holds another's ";NAME=".
  const std::array<std::string_view, 3> names = {"PARTSTAT", "CN", "ROLE"};
  const std::string heads[] = {
      "ATTENDEE;CN=\"Ann ;ROLE=CHAIR\";ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED",
      "ATTENDEE;role=X;cn=a^'b^';partstat=DECLINED;PARTSTAT=ACCEPTED",
      "ATTENDEE;CN=;ROLE;PARTSTAT",
      "ATTENDEE;XCN=1;CN=\"open",
      "ATTENDEE",
      ";CN=first;CN=second",
  };
  for (const std::string& head : heads) {
    std::array<std::optional<std::string_view>, 3> raw;
    ics_param_raw_values(head, names, raw);
    for (size_t k = 0; k < names.size(); ++k) {
      std::optional<std::string> resolved = raw[k] ? std::optional(ics_unescape_param(*raw[k])) : std::nullopt;
      EXPECT_EQ(resolved, ics_param_value(head, names[k])) << head << " " << names[k];
    }
  }
  std::array<std::optional<std::string_view>, 3> raw;
  ics_param_raw_values(heads[0], names, raw);
  EXPECT_EQ(raw[1], "Ann ;ROLE=CHAIR");
  EXPECT_EQ(raw[2], "CHAIR\"");  // the first ";ROLE=", inside the quotes, as ics_param_value reads it
}

TEST(TextLines, DropsOneCrBeforeLfAndNoEmptyLastLine) {
  auto lines = text_lines("a\r\nb\n\nc\r");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c\r");
  EXPECT_EQ(text_lines("a\n").size(), 1u);
  EXPECT_TRUE(text_lines("").empty());
}

}  // namespace
}  // namespace zarp::calendar
