// The float box's pure rules by tables: the word/CJK diff, the answer block
// parser, plan items and their texts, question suggestions, the picture caption.
#include <QTest>

#include "floatbox/floatbox_text.h"
#include "floatbox/plan_rules.h"
#include "floatbox/suggestions.h"

using namespace zarp::native_island::floatbox;
using zarp::Json;
using Kind = FloatBoxDiffKind;
using Block = FloatBoxBlock;

namespace {

// Puts a diff into one comparable string: = for kept, - for removed, + for added, with the text
// between guillemets so that blanks at a part's edges show up in a failed comparison. An empty
// list gives an empty string.
QString describe(const std::vector<FloatBoxDiffPart>& parts) {
  QStringList out;
  for (const auto& part : parts)
    out << (part.kind == Kind::same      ? QStringLiteral("=")
            : part.kind == Kind::removed ? QStringLiteral("-")
                                         : QStringLiteral("+")) +
               QStringLiteral("«") + part.text + QStringLiteral("»");
  return out.join(u' ');
}

// Each block becomes a prefix for its kind plus its content, joined by " ¶ ". List items are
// joined by |, table cells by a comma and table rows by /, so expected texts in the rows below
// keep those characters out of items and cells.
QString describe(const std::vector<Block>& blocks) {
  QStringList out;
  for (const auto& block : blocks) {
    switch (block.kind) {
      case Block::Kind::paragraph: out << QStringLiteral("p:") + block.text; break;
      case Block::Kind::heading: out << QStringLiteral("h:") + block.text; break;
      case Block::Kind::bullets: out << QStringLiteral("ul:") + block.items.join(u'|'); break;
      // The start number is part of the text, because a list may begin at a number other than 1,
      // as in ol3:c.
      case Block::Kind::numbered: out << QStringLiteral("ol%1:").arg(block.start) + block.items.join(u'|'); break;
      case Block::Kind::code: out << QStringLiteral("code:") + block.text; break;
      case Block::Kind::quote: out << QStringLiteral("q:") + block.text; break;
      case Block::Kind::table: {
        QStringList rows;
        for (const auto& row : block.rows) rows << row.join(u',');
        out << QStringLiteral("t:") + rows.join(u'/');
        break;
      }
      case Block::Kind::rule: out << QStringLiteral("hr"); break;
    }
  }
  return out.join(QStringLiteral(" ¶ "));
}

// Keeps two outcomes apart: no list could be read ("nothing") and a list was read but held no
// usable item (empty string). Location and notes are left out of the text, so these rows cannot
// check them.
QString describe(const std::optional<std::vector<FloatBoxPlanItem>>& items) {
  if (!items) return QStringLiteral("nothing");
  QStringList out;
  // The id goes in by its own arg() call since the multi-string overload takes strings alone. That
  // overload fills its places in one pass, so a percent sign in a title is not taken for another
  // place. A missing date or time prints as "-".
  for (const auto& item : *items)
    out << QStringLiteral("%1 %2 %3 %4 %5 %6")
               .arg(item.id)
               .arg(item.kind, item.title, item.date.value_or(QStringLiteral("-")),
                    item.start.value_or(QStringLiteral("-")), item.end.value_or(QStringLiteral("-")));
  return out.join(QStringLiteral("; "));
}

// Adds the braces around bare JSON fields, which keeps the raw strings in the rows short. Commas
// between items and the enclosing brackets are left to the caller.
QString item(const QString& fields) { return QStringLiteral("{") + fields + QStringLiteral("}"); }

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so such a pair must be renamed together. QFETCH looks columns up by name and type,
// which therefore have to match addColumn.
class FloatBoxRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // In each row the tokens joined together give back the text exactly, blanks included. A diff
  // built from them can then reproduce both sides without loss.
  void tokens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    // An apostrophe inside a word does not split it, while two blanks in a row form a single token
    // and the full stop stands alone.
    QTest::newRow("apostrophe and blanks") << QStringLiteral("Don't  stop.") << QStringList{"Don't", "  ", "stop", "."};
    QTest::newRow("curly apostrophe") << QStringLiteral("don’t") << QStringList{"don’t"};
    QTest::newRow("hyphen splits") << QStringLiteral("well-known") << QStringList{"well", "-", "known"};
    QTest::newRow("each han alone") << QStringLiteral("明天见") << QStringList{"明", "天", "见"};
    // U+3000 counts as a blank like the ASCII space, so the two side by side make one token
    // instead of two.
    QTest::newRow("full-width space joins blanks") << QStringLiteral("a\u3000 b") << QStringList{"a", "\u3000 ", "b"};
  }
  void tokens() {
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QCOMPARE(diffTokens(text), tokens);
  }

  void diff_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("parts");
    QTest::newRow("equal") << "same text"
                           << "same text"
                           << "=«same text»";
    // Two empty texts yield no parts at all, not one empty part.
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("empty old") << ""
                               << "new"
                               << "+«new»";
    QTest::newRow("empty new") << "old"
                               << ""
                               << "-«old»";
    // Neighbouring tokens of the same kind are merged, which is why "I " is one part. At a
    // replacement the removed text comes before the added one, and the unchanged blank between two
    // replacements remains a part of its own.
    QTest::newRow("grammar") << "I has a apple"
                             << "I have an apple"
                             << "=«I » -«has» +«have» =« » -«a» +«an» =« apple»";
    // With each Han character as its own token, replacing 明 by 后 marks that one character and
    // leaves 天见 as kept text.
    QTest::newRow("one han changed") << QStringLiteral("我们明天见") << QStringLiteral("我们后天见")
                                     << QStringLiteral("=«我们» -«明» +«后» =«天见»");
    // Blanks are compared like words, so two spaces against one is a change, not a match.
    QTest::newRow("spacing only") << "a  b"
                                  << "a b"
                                  << "=«a» -«  » +« » =«b»";
    // One side writes é as a single code point, the other as e plus a combining accent. They
    // compare as equal, and the kept part carries the spelling of the old text; QCOMPARE on
    // QString would reject the other spelling.
    QTest::newRow("canonically equal accents")
        << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << QStringLiteral("=«caf\u00e9»");
  }
  void diff() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, parts);
    QCOMPARE(describe(diffParts(before, after)), parts);
  }

  // Above the token limit the diff falls back to the whole old text removed and the whole new text
  // added. The texts differ here by a final "x", so a word diff would have shown one long kept
  // part; two full parts prove the fallback.
  void diffPastTheLimitIsWholeTexts() {
    QString longText;
    for (int i = 0; i < 751; ++i) longText += QStringLiteral("w ");  // 1502 tokens
    const auto almost = longText + QStringLiteral("x");
    const auto parts = diffParts(longText, almost);
    QCOMPARE(parts.size(), std::size_t(2));
    QCOMPARE(parts[0], (FloatBoxDiffPart{Kind::removed, longText}));
    QCOMPARE(parts[1], (FloatBoxDiffPart{Kind::added, almost}));
    // 1500 tokens per side still compares word by word.
    QString fits;
    for (int i = 0; i < 750; ++i) fits += QStringLiteral("w ");
    // Identical texts right at the limit give one kept part, where the fallback would give two.
    QCOMPARE(diffParts(fits, fits).size(), std::size_t(1));
  }

  // Each kind has its own colour. The first flag is set on the removed run alone and the second on
  // the added run alone, so the kinds differ by more than colour. No parts give no runs.
  void diffColours() {
    QVERIFY(diffText({}).empty());
    const auto runs = diffText({{Kind::same, "a"}, {Kind::removed, "b"}, {Kind::added, "c"}});
    QCOMPARE(runs[0], (DiffRun{"a", "#edede8", false, false}));
    QCOMPARE(runs[1], (DiffRun{"b", "#f5b07a", true, false}));
    QCOMPARE(runs[2], (DiffRun{"c", "#8cc4f5", false, true}));
  }

  void blocks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("blocks");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank lines") << "\n  \n\t\n"
                                 << "";
    // The line break inside a paragraph is kept in its text, not turned into a blank.
    QTest::newRow("two lines one paragraph") << "one\ntwo"
                                             << "p:one\ntwo";
    // A plain line after a bullet starts a paragraph; it does not continue the item.
    QTest::newRow("bullet then plain") << "- item\nplain"
                                       << "ul:item ¶ p:plain";
    // The blank line closes the first list, and the next one starts from its own written number,
    // 3.
    QTest::newRow("numbered split by blank") << "1. a\n2. b\n\n3. c"
                                             << "ol1:a|b ¶ ol3:c";
    // The first number sets the start and later ones are ignored, so the 9 is simply the second
    // item of a list starting at 5.
    QTest::newRow("numbers not read after first") << "5. a\n9. b"
                                                  << "ol5:a|b";
    // The mark 、 needs no blank after it, unlike the full stop in the next row.
    QTest::newRow("ideographic comma") << QStringLiteral("1、买菜") << QStringLiteral("ol1:买菜");
    // Three lines that resemble items: the first two lack a blank after the full stop, and the
    // third has one but its four-digit number is too long for a list marker. All stay in one
    // paragraph.
    QTest::newRow("not numbered") << "1.5 litres\n3.no\n2024. year"
                                  << "p:1.5 litres\n3.no\n2024. year";
    QTest::newRow("dash or hash before a letter") << "-x\n#y"
                                                  << "p:-x\n#y";
    QTest::newRow("seven hashes") << "####### no"
                                  << "p:####### no";
    QTest::newRow("bullets then numbered") << "* a\n1) b"
                                           << "ul:a ¶ ol1:b";
    // A bare > contributes an empty line, so the quote stays one block with a gap in it.
    QTest::newRow("quote with empty middle") << "> a\n>\n> b"
                                             << "q:a\n\nb";
    // The line of hyphens and colons is dropped, and the header becomes an ordinary first row.
    QTest::newRow("table with separator") << "| A | B |\n|:--|--:|\n| 1 | 2 |"
                                          << "t:A,B/1,2";
    // A table that has nothing but its separator leaves no block behind.
    QTest::newRow("separator alone") << "|---|---|"
                                     << "";
    // The outer pipes add no cells, but an empty cell between two pipes is kept so that the
    // columns stay aligned.
    QTest::newRow("empty cell") << "|a||b|"
                                << "t:a,,b";
    // A cell with a single hyphen is not a separator cell, so this row survives as data.
    QTest::newRow("single hyphen is data") << "| - | -- |"
                                           << "t:-,--";
    // The language word is dropped from the text, while blanks at both ends of a code line are
    // kept.
    QTest::newRow("fence with language keeps indentation") << "```swift\n    let x = 1  \n```"
                                                           << "code:    let x = 1  ";
    // A fence with nothing inside still produces a code block, with empty text.
    QTest::newRow("empty fence") << "```\n```"
                                 << "code:";
    // Without a closing fence everything to the end is code, and heading or bullet marks in it are
    // left as plain characters.
    QTest::newRow("unclosed fence") << "before\n```\n# not heading\n- not bullet"
                                    << "p:before ¶ code:# not heading\n- not bullet";
    QTest::newRow("list not continued across code") << "- a\n```\nx\n```\n- b"
                                                    << "ul:a ¶ code:x ¶ ul:b";
    QTest::newRow("rules") << "para\n***\n---\n___"
                           << "p:para ¶ hr ¶ hr ¶ hr";
    QTest::newRow("heading keeps trailing hashes") << "## Title ##"
                                                   << "h:Title ##";
    QTest::newRow("heading ends a list") << "- a\n# H\n- b"
                                         << "ul:a ¶ h:H ¶ ul:b";
    // A table row ends a running paragraph without a blank line before it and needs no separator
    // row.
    QTest::newRow("table row inside paragraph") << "text\n| c |"
                                                << "p:text ¶ t:c";
    // Lines are split at \n alone, so a carriage return remains as part of the paragraph text.
    QTest::newRow("carriage return stays") << "a\r\nb"
                                           << "p:a\r\nb";
    // A text that breaks off before the full stop of "1." shows the digit as a paragraph, since a
    // number by itself is no list marker.
    QTest::newRow("cut mid-line") << "- item\n1"
                                  << "ul:item ¶ p:1";
  }
  void blocks() {
    QFETCH(QString, text);
    QFETCH(QString, blocks);
    QCOMPARE(describe(Block::parse(text)), blocks);
  }

  void plans_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("items");
    const QString event = item(R"("kind":"event","title":"Dentist","date":"2026-03-02","start":"09:00","end":"10:00")");
    QTest::newRow("one event") << QStringLiteral("Here: [") + event + "]"
                               << "0 event Dentist 2026-03-02 09:00 10:00";
    // An earlier bracket in the prose spoils the reading: the parser does not go on to try the
    // valid list that follows, and the answer counts as having no list.
    QTest::newRow("prose bracket before the list") << QStringLiteral("See [1] below: [") + event + "]"
                                                   << "nothing";
    QTest::newRow("no brackets") << "none found"
                                 << "nothing";
    // An empty list is a valid answer, hence the empty string here and not "nothing".
    QTest::newRow("empty list") << "[]"
                                << "";
    QTest::newRow("not a list") << "[ not json ]"
                                << "nothing";
    // The kind is matched with its case, so "Event" is not an event. Ids are given to kept items,
    // which is why B, third in the list, gets 0.
    QTest::newRow("capital kind skipped, blank title skipped")
        << QStringLiteral("[") + item(R"("kind":"Event","title":"A","date":"2026-03-02")") + "," +
               item(R"("kind":"task","title":"   ")") + "," + item(R"("kind":"task","title":"B")") + "]"
        << "0 task B - - -";
    // An impossible date counts as missing. An event cannot do without one and is skipped; a task
    // stays, but loses its start of 09:00 along with the date.
    QTest::newRow("29 February of a common year")
        << QStringLiteral("[") + item(R"("kind":"event","title":"A","date":"2027-02-29")") + "," +
               item(R"("kind":"task","title":"T","date":"2027-02-29","start":"09:00")") + "]"
        << "0 task T - - -";
    QTest::newRow("29 February of a leap year")
        << QStringLiteral("[") + item(R"("kind":"event","title":"A","date":"2028-02-29")") + "]"
        << "0 event A 2028-02-29 - -";
    // Hours need two digits. With the start refused, the valid end of 10:00 goes too, because an
    // end without a start is not kept.
    QTest::newRow("one-digit hour refuses start and end")
        << QStringLiteral("[") +
               item(R"("kind":"event","title":"A","date":"2026-03-02","start":"9:00","end":"10:00")") + "]"
        << "0 event A 2026-03-02 - -";
    // The end must be later than the start; equal times drop the end and keep the start.
    QTest::newRow("end not after start dropped")
        << QStringLiteral("[") +
               item(R"("kind":"event","title":"A","date":"2026-03-02","start":"10:00","end":"10:00")") + "]"
        << "0 event A 2026-03-02 10:00 -";
    QTest::newRow("24 o'clock refused")
        << QStringLiteral("[") +
               item(R"("kind":"event","title":"A","date":"2026-03-02","start":"23:00","end":"24:00")") + "]"
        << "0 event A 2026-03-02 23:00 -";
    // In a raw string \t stays a backslash and a t, which the JSON parser then turns into a real
    // tab before the trimming.
    QTest::newRow("spaces and tabs trimmed")
        << QStringLiteral("[") + item(R"("kind":"event","title":"A","date":" 2026-03-02\t","start":"\t08:30 ")") + "]"
        << "0 event A 2026-03-02 08:30 -";
    // The refused date leaves the event undated, so it is skipped and the list comes out empty,
    // though still present.
    QTest::newRow("one-digit month refused")
        << QStringLiteral("[") + item(R"("kind":"event","title":"A","date":"2026-3-02")") + "]"
        << "";
    // Elements that are not objects are passed over, and a number where a string belongs acts like
    // an absent field without losing the whole item.
    QTest::newRow("wrong types count as missing")
        << QStringLiteral("[1, \"x\", ") + item(R"("kind":"task","title":"T","date":20260302,"location":5)") + "]"
        << "0 task T - - -";
  }
  void plans() {
    QFETCH(QString, answer);
    QFETCH(QString, items);
    QCOMPARE(describe(planItems(answer)), items);
  }

  void planLimits() {
    QString list = QStringLiteral("[");
    list += item(R"("kind":"event","title":"no date")") + ",";  // skipped: takes no id
    // The last of the 25 tasks gets no comma after it, as JSON allows none before the closing
    // bracket.
    for (int i = 0; i < 25; ++i)
      list += item(QStringLiteral(R"("kind":"task","title":"T%1")").arg(i)) + (i < 24 ? "," : "");
    list += "]";
    const auto items = planItems(list);
    // QVERIFY leaves the test on failure, so the dereferences below are not reached with an empty
    // optional.
    QVERIFY(items);
    // The limit of 20 counts kept items, not elements read: the undated event in front uses up no
    // place, so T0 to T19 remain with ids 0 to 19.
    QCOMPARE(items->size(), std::size_t(20));
    QCOMPARE(items->front().title, QStringLiteral("T0"));
    QCOMPARE(items->back().id, 19);
    QCOMPARE(items->back().title, QStringLiteral("T19"));

    const QString longTitle(300, u'标');
    const auto cut =
        planItems(QStringLiteral("[") + item(QStringLiteral(R"("kind":"task","title":"%1")").arg(longTitle)) + "]");
    // Long titles are cut to 200 UTF-16 units, not refused. This character takes one unit, so
    // units and characters agree here.
    QCOMPARE(cut->front().title, QString(200, u'标'));
  }

  void planTexts() {
    // The values go in by position, so a change to the order of the item's fields has to be
    // carried through every literal in this test.
    FloatBoxPlanItem event{0,
                           "event",
                           "Dentist",
                           QStringLiteral("2026-03-02"),
                           QStringLiteral("09:00"),
                           QStringLiteral("10:00"),
                           QStringLiteral("Main St"),
                           "",
                           true};
    // The summary leaves out the title and adds the location after a dot. The flag picks the
    // language: true for English, false for Chinese.
    QCOMPARE(planItemSummary(event, true), QStringLiteral("2026-03-02 09:00–10:00 · Main St"));
    FloatBoxPlanItem allDay{0, "event", "Trip", QStringLiteral("2026-03-02"), std::nullopt, std::nullopt, "", "", true};
    // A dated event without a start reads as all day, and an empty location leaves no trailing
    // dot.
    QCOMPARE(planItemSummary(allDay, true), QStringLiteral("2026-03-02 all day"));
    QCOMPARE(planItemSummary(allDay, false), QStringLiteral("2026-03-02 全天"));
    FloatBoxPlanItem task{0, "task", "Pay", QStringLiteral("2026-03-05"), std::nullopt, std::nullopt, "", "", true};
    QCOMPARE(planItemSummary(task, true), QStringLiteral("To-do · due 2026-03-05"));
    FloatBoxPlanItem undated{0, "task", "Pay", std::nullopt, std::nullopt, std::nullopt, "", "", true};
    QCOMPARE(planItemSummary(undated, false), QStringLiteral("待办 · 没有日期"));
    // Missing values are written as null and empty strings stay, so all seven keys are present.
    // The id is not sent. Comparing the dumped text also fixes the order of the keys.
    QCOMPARE(
        zarp::dump_json(planItemPayload(undated)),
        std::string(R"({"kind":"task","title":"Pay","date":null,"start":null,"end":null,"location":"","notes":""})"));

    QCOMPARE(writeFailureText("screen_cat_write_rejected", true),
             QStringLiteral("The cat is off, so nothing was written."));
    QCOMPARE(writeFailureText("screen_cat_window_missing", false),
             QStringLiteral("Zarp Calendar 主窗口没打开，没有写入。"));
    // A message that is not one of the known codes passes through unchanged.
    QCOMPARE(writeFailureText("disk full", true), QStringLiteral("disk full"));

    // 2 March 2026 is a Monday. The hour 9 comes out padded as 09, and the weekday's language
    // follows the flag.
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 5));
    QCOMPARE(planNowText(monday, true), QStringLiteral("2026-03-02 09:05 Monday"));
    QCOMPARE(planNowText(monday, false), QStringLiteral("2026-03-02 09:05 星期一"));
  }

  void datesMentioned_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mentions");
    // One-digit months and days are enough here, although the plan parser refuses them: this check
    // asks whether a date is mentioned, not whether it can be stored.
    QTest::newRow("iso date") << "due 2026-3-2" << true;
    QTest::newRow("chinese date") << QStringLiteral("3 月 2 号开会") << true;
    // The colon is the full-width one, which has to work like the ASCII colon.
    QTest::newRow("clock") << QStringLiteral("at 9：30") << true;
    QTest::newRow("chinese relative") << QStringLiteral("下午 3 点见") << true;
    QTest::newRow("english weekday") << "See you Friday" << true;
    QTest::newRow("am pm") << "call at 5pm" << true;
    // Weekday names must stand as whole words; "Mondays" and "mondayish" both contain one and
    // neither counts.
    QTest::newRow("word inside another") << "Mondays are slow... no: mondayish" << false;
    QTest::newRow("nothing") << "Just an explanation." << false;
  }
  void datesMentioned() {
    QFETCH(QString, text);
    QFETCH(bool, mentions);
    QCOMPARE(mentionsDate(text), mentions);
  }

  void remembering() {
    std::vector<FloatBoxAsked> asked;
    // Three questions that are not remembered: one character, 121 characters, and one with a line
    // break inside.
    asked = rememberQuestion(QStringLiteral("x"), 1, asked);
    asked = rememberQuestion(QString(121, u'q'), 1, asked);
    asked = rememberQuestion(QStringLiteral("two\nlines"), 1, asked);
    QVERIFY(asked.empty());
    asked = rememberQuestion(QStringLiteral("  What is this?  "), 10, asked);
    // Matching ignores case and outer blanks, so this is the same question again. The count rises
    // to 2, and the newest spelling and time replace the old ones.
    asked = rememberQuestion(QStringLiteral("WHAT IS THIS?"), 20, asked);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0], (FloatBoxAsked{"WHAT IS THIS?", 2, 20}));

    // 60 entries keep insertion order; the 61st sorts and drops the lowest,
    // here the question just asked.
    std::vector<FloatBoxAsked> full;
    // Counts cycle through 5, 4, 3 and the times rise from 0 to 59, so the lowest count in the
    // full list is 3.
    for (int i = 0; i < 60; ++i) full.push_back({QStringLiteral("question %1").arg(i), 5 - (i % 3), double(i)});
    // Asking a known question again does not lengthen the list, so no sorting takes place and
    // question 0 stays first.
    auto same = rememberQuestion(QStringLiteral("question 7"), 100, full);
    QCOMPARE(same.size(), std::size_t(60));
    QCOMPARE(same[0].text, QStringLiteral("question 0"));
    const auto grown = rememberQuestion(QStringLiteral("brand new"), 200, full);
    QCOMPARE(grown.size(), std::size_t(60));
    // The new question enters with count 1, below the lowest count of 3, and so is the one dropped
    // despite having the latest time.
    QVERIFY(std::none_of(grown.begin(), grown.end(), [](const FloatBoxAsked& a) { return a.text == "brand new"; }));
    QCOMPARE(grown[0].text, QStringLiteral("question 57"));  // count 5, latest
  }

  void completion_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("followUp");
    QTest::addColumn<QString>("expected");  // "-" for none
    QTest::newRow("spaces only") << "   "
                                 << ""
                                 << "-";
    // The draft matches the start of a candidate in any case, and the result uses the candidate's
    // own spelling.
    QTest::newRow("builtin in capitals") << "EXPLAIN W"
                                         << ""
                                         << "Explain what's on my screen";
    // A draft that already equals a candidate has nothing left to complete.
    QTest::newRow("whole candidate does not complete") << "Explain what I selected"
                                                       << ""
                                                       << "-";
    // The remembered question in completion() also starts with "How", so this row shows that the
    // follow-up is tried first.
    QTest::newRow("follow-up wins") << "How"
                                    << "How long does it take?"
                                    << "How long does it take?";
    QTest::newRow("remembered before built-in") << "How"
                                                << ""
                                                << "How do I fix the build?";
  }
  void completion() {
    QFETCH(QString, draft);
    QFETCH(QString, followUp);
    QFETCH(QString, expected);
    const std::vector<FloatBoxAsked> asked{{"How do I fix the build?", 2, 5}};
    // An empty followUp column stands for no follow-up at all and is passed as nullopt, not as an
    // empty string.
    const auto got =
        questionCompletion(draft, asked, followUp.isEmpty() ? std::nullopt : std::optional(followUp), true);
    QCOMPARE(got.value_or(QStringLiteral("-")), expected);
  }

  void followUps_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("corner brackets") << QStringLiteral("「明天几点开始？」") << QStringLiteral("明天几点开始？");
    // Outer blanks and the line break go before the quotes, so the final \n does not make this a
    // text of two lines.
    QTest::newRow("curly quotes") << QStringLiteral("  “What next?”\n") << QStringLiteral("What next?");
    // The word for no suggestion is recognised in capitals and with a full stop.
    QTest::newRow("none answer") << "NONE."
                                 << "-";
    QTest::newRow("repeat of a question") << "what is this?"
                                          << "-";
    QTest::newRow("two lines") << "a\nb"
                               << "-";
    QTest::newRow("too short") << "?"
                               << "-";
    QTest::newRow("too long") << QString(81, u'a') << "-";
  }
  void followUps() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    // The earlier question has outer blanks and a capital that the raw text lacks, so the repeat
    // is found only if both differences are ignored.
    QCOMPARE(cleanFollowUp(raw, {QStringLiteral(" What is this? ")}).value_or(QStringLiteral("-")), expected);
  }

  void askedStoredForm() {
    const std::vector<FloatBoxAsked> asked{{"a question", 3, 12.5}};
    // The round trip must keep the fraction of the time, 12.5, as well as the text and count.
    QCOMPARE(askedFromJson(askedToJson(asked)), asked);
    // An entry without its time is skipped, and text that is not JSON gives an empty list instead
    // of an error.
    QVERIFY(askedFromJson(R"([{"text":"x","count":1}])").empty());
    QVERIFY(askedFromJson("not json").empty());
  }

  void inlineMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("styled");
    QTest::newRow("bold and code") << "**10:00** in `Room 4`"
                                   << "<b>10:00</b> in <font face=\"monospace\">Room 4</font>";
    QTest::newRow("italic") << "an *important* one"
                            << "an <i>important</i> one";
    // Markup in the text is escaped, so the tags in the result come from the Markdown marks and
    // line breaks alone.
    QTest::newRow("markup is text") << "<img src=x> & <b>"
                                    << "&lt;img src=x&gt; &amp; &lt;b&gt;";
    QTest::newRow("unbalanced backtick stays") << "a ` b"
                                               << "a ` b";
    // Stars with blanks on both sides are plain characters, which keeps a multiplication readable.
    QTest::newRow("lone stars stay") << "2 * 3 * 4"
                                     << "2 * 3 * 4";
    // Stars inside backticks are not read as bold, so code is shown as written.
    QTest::newRow("code keeps its stars") << "`**x**`"
                                          << "<font face=\"monospace\">**x**</font>";
    QTest::newRow("line breaks") << "a\nb"
                                 << "a<br>b";
  }
  void inlineMarks() {
    QFETCH(QString, text);
    QFETCH(QString, styled);
    QCOMPARE(inlineMarkdown(text), styled);
  }

  // One shot is changed step by step, so each check builds on the fields set before it.
  void captions() {
    FloatBoxShot shot;
    shot.display = 2;
    // Text made up of blanks counts as nothing read, and the caption leaves the count out instead
    // of showing 0.
    shot.ocr = QStringLiteral(" \n\t ");
    QCOMPARE(shotCaption(shot, true), QStringLiteral("Screen 2"));
    // Blanks and line breaks are not counted: a, b, c and 中 make 4.
    shot.ocr = QStringLiteral("ab c\n中");
    QCOMPARE(shotCaption(shot, true), QStringLiteral("Screen 2 · 4 characters read"));
    QCOMPARE(shotCaption(shot, false), QStringLiteral("屏幕 2 · 已识别 4 字"));
    // A label replaces the whole caption, including the character count, although the text read is
    // still set.
    shot.label = QStringLiteral("Region 200 × 100");
    QCOMPARE(shotCaption(shot, true), QStringLiteral("Region 200 × 100"));
  }
};

// This main creates a QCoreApplication, so the tests run without a display and cannot use widgets.
// The .moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(FloatBoxRulesTest)
#include "floatbox_rules_test.moc"
