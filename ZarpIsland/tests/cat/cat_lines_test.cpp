// The cat's personas and line tables (the data file as the module carries
// it), the phase's state, the choice that never repeats and the filling of
// "{t}" and "{s}".
#include <QRandomGenerator>
#include <QtTest>

#include <set>

#include "cat/cat_lines.h"
#include "cat/cat_portrait.h"
#include "records/snapshot.h"

using namespace zarp::native_island;

class CatLinesTest : public QObject {
  Q_OBJECT

 private slots:
  void both_tables_have_one_shape() {
    const CatLineTable& en = catLineTable(true);
    const CatLineTable& zh = catLineTable(false);
    QCOMPARE(en.size(), std::size_t(3));
    int count = 0;
    for (const char* persona : kCatPersonas) {
      QVERIFY(en.count(persona) && zh.count(persona));
      const auto& enStates = en.at(persona);
      const auto& zhStates = zh.at(persona);
      QCOMPARE(enStates.size(), std::size_t(6));
      for (const char* state : {"pick", "ready", "focus", "pause", "break", "end"}) {
        const auto& enLines = enStates.at(state);
        const auto& zhLines = zhStates.at(state);
        QCOMPARE(enLines.size(), zhLines.size());
        QCOMPARE(enLines.size(),
                 std::size_t(persona == std::string("quillon") && state == std::string("pick") ? 4 : 3));
        count += static_cast<int>(enLines.size());
        // A line and its translation name the same placeholders, each quoted
        // in its language's marks.
        for (std::size_t i = 0; i < enLines.size(); ++i)
          for (const char* mark : {"{t}", "{s}"}) {
            const std::string m = mark;
            QCOMPARE(enLines[i].find("\u201C" + m + "\u201D") != std::string::npos,
                     zhLines[i].find(m) != std::string::npos);
            QCOMPARE(zhLines[i].find("「" + m + "」") != std::string::npos, zhLines[i].find(m) != std::string::npos);
            QCOMPARE(enLines[i].find(m) != std::string::npos, zhLines[i].find(m) != std::string::npos);
          }
      }
    }
    QCOMPARE(count, 55);
  }

  void the_phase_gives_the_state() {
    const std::pair<const char*, const char*> cases[] = {
        {"focus", "focus"},  {"interrupted", "pause"}, {"rest", "break"}, {"breakEnd", "break"}, {"end", "end"},
        {"complete", "end"}, {"pick", "pick"},         {"", "ready"},     {"idle", "ready"},     {"Focus", "ready"}};
    for (const auto& [phase, state] : cases) QCOMPARE(catLineState(phase), std::string(state));
  }

  void a_choice_never_repeats_the_last_line() {
    auto random = [](unsigned n) { return QRandomGenerator::global()->bounded(n); };
    const CatLineTable& en = catLineTable(true);
    for (const char* persona : kCatPersonas)
      for (const char* state : {"pick", "focus"}) {
        std::string last;
        std::set<std::string> seen;
        for (int i = 0; i < 200; ++i) {
          const std::string line = chooseCatLine(en, persona, state, last, true, random);
          QVERIFY(line != last);
          last = line;
          seen.insert(line);
        }
        QCOMPARE(seen.size(), en.at(persona).at(state).size());  // every line comes up
      }
    // "breakEnd" with the friend: its three break lines.
    const auto& breaks = en.at("friend").at("break");
    const std::string rest = chooseCatLine(en, "friend", catLineState("breakEnd"), "", true, random);
    QVERIFY(std::find(breaks.begin(), breaks.end(), rest) != breaks.end());
    // A list of one line repeats it; an unknown persona speaks the fallback.
    const CatLineTable one{{"p", {{"s", {"only"}}}}};
    QCOMPARE(chooseCatLine(one, "p", "s", "only", true, random), std::string("only"));
    QCOMPARE(chooseCatLine(en, "nobody", "pick", "", true, random), std::string("Take your time. I'm here with you."));
    QCOMPARE(chooseCatLine(catLineTable(false), "nobody", "pick", "", false, random),
             std::string("慢慢来，我陪着你。"));
  }

  void placeholders_are_filled() {
    const std::string first = catLineTable(true).at("quillon").at("pick").front();
    QCOMPARE(fillCatLine(first, nullptr, 0, true),
             std::string("The world may not hand you an answer. \u201Cpick one\u201D \u2014 this step is yours."));
    IslandTask task;
    task.title = "Taxes";
    QCOMPARE(fillCatLine("{t}: {s}", &task, 3, true), std::string("Taxes: Spend two minutes getting started"));
    QCOMPARE(fillCatLine("{t}：{s}", &task, 0, false), std::string("Taxes：先花两分钟开个头"));
    task.steps = {"Find the forms", "Fill them in"};
    QCOMPARE(fillCatLine("{s}|{s}", &task, 9, true), std::string("Fill them in|Fill them in"));
    QCOMPARE(fillCatLine("{s}", &task, -2, true), std::string("Find the forms"));
    QCOMPARE(fillCatLine("{t}", nullptr, 0, false), std::string("手上的事"));
  }

  void personas_names_and_colours() {
    QCOMPARE(catPersonaName("psych", true), QString("Psychology"));
    QCOMPARE(catPersonaName("friend", false), QString("朋友"));
    QCOMPARE(catPersonaName("unknown", false), QString("奎隆"));
    QCOMPARE(catPersonaTagline("unknown", true), QString("Clear-eyed, but gentle · original lines"));
    IslandColors palette{};
    palette.cyan = {1, 2, 3};
    palette.green = {4, 5, 6};
    palette.orange = {7, 8, 9};
    QCOMPARE(catPersonaColor("psych", palette), QColor(1, 2, 3));
    QCOMPARE(catPersonaColor("friend", palette), QColor(4, 5, 6));
    QCOMPARE(catPersonaColor("quillon", palette), QColor(7, 8, 9));
    QCOMPARE(catPersonaColor("x", palette), QColor(0xFF, 0x9F, 0x0A));
  }

  void the_portrait_sleeps_winks_and_twitches() {
    const QStringList base = catPortraitRows({});
    QCOMPARE(base.size(), 38);
    for (const QString& row : base) QCOMPARE(row.size(), 32);
    const QStringList asleep = catPortraitRows({true, false, false});
    QCOMPARE(asleep[19].mid(9, 5), QString("KKKKK"));
    QCOMPARE(asleep[19].mid(20, 5), QString("KKKKK"));
    const QStringList wink = catPortraitRows({false, true, false});
    QCOMPARE(wink[19].mid(9, 5), base[19].mid(9, 5));  // the left eye stays open
    QCOMPARE(wink[19].mid(20, 5), QString("KKKKK"));
    const QStringList twitch = catPortraitRows({false, false, true});
    QCOMPARE(twitch[0], QString(".........KGD.........DGK........"));
    QCOMPARE(twitch[3], base[3]);
    // Poses: asleep never winks; animation on its periods; still without it.
    QCOMPARE(catPortraitPose(true, true, 10.7), (CatPose{true, false, false}));
    QCOMPARE(catPortraitPose(false, true, 10.7), (CatPose{false, true, false}));
    QCOMPARE(catPortraitPose(false, true, 4.1), (CatPose{true, false, false}));
    QCOMPARE(catPortraitPose(false, true, 6.1), (CatPose{false, false, true}));
    QCOMPARE(catPortraitPose(false, false, 10.7), CatPose{});
  }

  void a_malformed_file_gives_no_tables() {
    QVERIFY(readCatLineTables(R"({"en":{"p":{"s":[1]}},"zh":{}})").first.empty());
    QVERIFY(readCatLineTables(R"({"en":{}})").first.empty());
    QCOMPARE(readCatLineTables(R"({"en":{"p":{"s":["a"]}},"zh":{"p":{"s":["b"]}}})").second.at("p").at("s").front(),
             std::string("b"));
  }
};

QTEST_GUILESS_MAIN(CatLinesTest)
#include "cat_lines_test.moc"
