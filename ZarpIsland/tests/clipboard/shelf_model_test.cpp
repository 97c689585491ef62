// The shelf's cards, selection and labels.
#include <QtTest>

#include "clipboard/shelf_model.h"

using namespace zarp::clip;

namespace {

ClipEntry entry(const std::string& id, ClipKind kind, double time, const std::string& bundle = "shot",
                const std::string& preview = "") {
  ClipEntry e;
  e.id = id;
  e.kind = kind;
  e.time = time;
  e.bundle = bundle;
  e.app = bundle;
  e.preview = preview;
  return e;
}

ClipEntry file(const std::string& url) {
  ClipEntry e = entry("F", ClipKind::file, 0);
  e.urls = {url};
  return e;
}

std::vector<std::string> card_ids(const ShelfModel& model) {
  std::vector<std::string> ids;
  for (const ClipCard& c : model.cards()) ids.push_back(c.id());
  return ids;
}

using Ids = std::vector<std::string>;

}  // namespace

class ShelfModelTest : public QObject {
  Q_OBJECT
 private slots:
  void groupingOfImages() {
    ShelfModel model;
    QVERIFY(model.cards().empty() && model.current() == nullptr && model.targets().empty());
    // Newest first: three shots 100 s apart group, the fourth 200 s later does not.
    model.set_entries({entry("d", ClipKind::image, 1500), entry("c", ClipKind::image, 1300),
                       entry("b", ClipKind::image, 1200), entry("a", ClipKind::image, 1100)});
    QCOMPARE(card_ids(model), (Ids{"d", "c"}));
    QCOMPARE(model.cards()[1].entries.size(), std::size_t(3));
    QCOMPARE(card_title(model.cards()[1].entries, true), std::string("3 Images"));
    QCOMPARE(card_title(model.cards()[1].entries, false), std::string("3 张图片"));
    // A text between two shots splits them; another program's shot too.
    model.set_entries({entry("c", ClipKind::image, 1300), entry("t", ClipKind::text, 1250),
                       entry("b", ClipKind::image, 1200), entry("x", ClipKind::image, 1190, "other")});
    QCOMPARE(card_ids(model), (Ids{"c", "t", "b", "x"}));
  }

  void searchAndBoards() {
    ShelfModel model;
    ClipEntry pinned = entry("p", ClipKind::text, 3, "org.Editor", "pinned words");
    pinned.pins = std::vector<std::string>{"B"};
    model.set_entries(
        {entry("a", ClipKind::text, 5, "TERMINAL", "ls -la"), pinned, entry("c", ClipKind::text, 1, "x", "words")});
    model.set_query("   ");
    QCOMPARE(model.cards().size(), std::size_t(3));
    model.set_query("  terminal ");
    QCOMPARE(card_ids(model), (Ids{"a"}));
    model.set_query("words");
    QCOMPARE(card_ids(model), (Ids{"p", "c"}));
    model.set_board("B");
    QCOMPARE(card_ids(model), (Ids{"p"}));
  }

  void picks() {
    ShelfModel model;
    std::vector<ClipEntry> entries;
    for (int i = 0; i < 7; ++i) entries.push_back(entry(std::to_string(i), ClipKind::text, 100 - i));
    model.set_entries(entries);
    // A toggle of the current card from nothing picked ends with nothing picked.
    model.pick(0, Pick::toggle);
    QVERIFY(model.picked().empty());
    QCOMPARE(model.selection(), 0ll);
    model.pick(5, Pick::single);
    model.pick(2, Pick::range);
    QCOMPARE(model.picked(), (Ids{"5", "4", "3", "2"}));
    QCOMPARE(model.targets().size(), std::size_t(4));
    model.pick(3, Pick::toggle);
    QCOMPARE(model.picked(), (Ids{"5", "4", "2"}));
    model.move(10);
    QCOMPARE(model.selection(), 6ll);
    QVERIFY(model.picked().empty());
    model.extend(-2);
    QCOMPARE(model.picked(), (Ids{"6", "5", "4"}));
    model.select_all();
    QCOMPARE(model.picked().size(), std::size_t(7));
    // Deleting the selected last card moves the selection to the new last.
    model.move(10);
    entries.pop_back();
    model.set_entries(entries);
    QCOMPARE(model.selection(), 5ll);
    ShelfModel one;
    one.set_entries({entry("a", ClipKind::text, 1)});
    one.select_all();
    QVERIFY(one.picked().empty());
  }

  void labels() {
    ClipEntry titled = entry("t", ClipKind::text, 0);
    titled.title = "Invoice";
    QCOMPARE(card_title({titled}, true), std::string("Invoice"));
    titled.title = "";
    QCOMPARE(card_title({titled}, false), std::string("文本"));
    QCOMPARE(card_title({file("file:///a/clip.MOV")}, true), std::string("Video"));
    QCOMPARE(card_title({file("file:///a/notes.pdf")}, false), std::string("文件"));
    QVERIFY(editable_media(file("file:///a/anim.gif")) == std::nullopt);
    QVERIFY(editable_media(file("file:///a/photo.jpeg")) == ClipMedia::image);
    QVERIFY(editable_media(entry("i", ClipKind::image, 0)) == ClipMedia::image);
    ClipEntry two = file("file:///a/x");
    two.urls.push_back("file:///a/y");
    QCOMPARE(card_title({two}, true), std::string("2 Files"));
    struct Duration {
      double seconds;
      const char* text;
    } durations[] = {{59.5, "1:00"}, {3599.4, "59:59"}, {3600, "1:00:00"}, {-3, "0:00"}, {3723, "1:02:03"}};
    for (const Duration& d : durations) QCOMPARE(duration_text(d.seconds), std::optional<std::string>(d.text));
    QVERIFY(!duration_text(std::nan("")));
    struct Age {
      double d;
      const char* en;
      const char* zh;
    } ages[] = {{59, "now", "刚刚"},      {-5, "now", "刚刚"},    {60, "1m", "1 分钟"},
                {3599, "59m", "59 分钟"}, {7200, "2h", "2 小时"}, {86400, "1d", "1 天"}};
    for (const Age& a : ages) {
      QCOMPARE(age_text(1000, 1000 + a.d, true), std::string(a.en));
      QCOMPARE(age_text(1000, 1000 + a.d, false), std::string(a.zh));
    }
  }
};

QTEST_GUILESS_MAIN(ShelfModelTest)
#include "shelf_model_test.moc"
