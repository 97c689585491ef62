// The shelf's menus as data: which items a card's context menu has, and the
// "More" menu's pause item.
#include <QtTest>

#include "clipboard/clip_menus.h"

using namespace zarp::clip;

namespace {

// The default id serves one-entry cards; a grouped card passes a different id for each entry, as
// the two-image case does with "A" and "B".
ClipEntry item(ClipKind kind, const std::string& id = "A") {
  ClipEntry e;
  e.id = id;
  e.kind = kind;
  e.preview = "x";
  return e;
}

// Starts from a plain file entry and adds the URLs, so a test controls what the menu sees of the
// path: its extension, or an empty first string.
ClipEntry file_item(std::vector<std::string> urls) {
  ClipEntry e = item(ClipKind::file);
  e.urls = std::move(urls);
  return e;
}

// Flattens the menu into one space-separated string, so a single comparison checks which items
// appear and in what order. `board` is the id of the pinboard being shown; only "B1" exists in the
// list passed on, so another id stands for a deleted board.
std::string actions_of(const ClipCard& card, const std::optional<std::string>& board = std::nullopt) {
  const std::vector<ClipPinboard> boards = {{"B1", "Work", "#ff3b30"}};
  std::string out;
  for (const CardMenuItem& i : card_menu(card, board, boards, true)) {
    // Indexed by the number of the CardAction, so the words must keep the enum's order: an
    // enumerator added in the middle shifts every later name.
    static const char* names[] = {"paste", "plain",   "copy", "rename", "edit",   "annotate", "trim",
                                  "open",  "preview", "pin",  "unpin",  "folder", "-",        "delete"};
    out += std::string(out.empty() ? "" : " ") + names[static_cast<int>(i.action)];
  }
  return out;
}

}  // namespace

class MenusTest : public QObject {
  Q_OBJECT
 private slots:
  // `which` is an index into the card list of the test function below, so rows and cards must be
  // added or moved together.
  void cardMenuPresence_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    const char* common = "paste plain copy";
    QTest::newRow("two grouped images: no rename, no annotate")
        << 0 << QString("%1 open preview pin - delete").arg(common);
    QTest::newRow("one screenshot") << 1 << QString("%1 rename annotate open preview pin - delete").arg(common);
    QTest::newRow("text: edit, no open") << 2 << QString("%1 rename edit preview pin - delete").arg(common);
    QTest::newRow("colour: neither edit nor open") << 3 << QString("%1 rename preview pin - delete").arg(common);
    QTest::newRow("secret: no pin to") << 4 << QString("%1 rename preview - delete").arg(common);
    // This card's file is clip.MOV, so the row also shows that a capital extension still gets the
    // trim item.
    QTest::newRow("movie file: trim, show in folder")
        << 5 << QString("%1 rename trim open preview pin folder - delete").arg(common);
    QTest::newRow("gif file: no annotate") << 6 << QString("%1 rename open preview pin folder - delete").arg(common);
    QTest::newRow("file with an empty first URL: no folder")
        << 7 << QString("%1 rename open preview pin - delete").arg(common);
    QTest::newRow("link: edit and open") << 8 << QString("%1 rename edit open preview pin - delete").arg(common);
  }
  void cardMenuPresence() {
    QFETCH(int, which);
    QFETCH(QString, expected);
    // In the order of the `which` numbers, 0 to 8. Only the first card holds two entries, which is
    // what costs it rename and annotate.
    const std::vector<ClipCard> cards = {
        {{item(ClipKind::image, "A"), item(ClipKind::image, "B")}},
        {{item(ClipKind::image)}},
        {{item(ClipKind::text)}},
        {{item(ClipKind::color)}},
        {{item(ClipKind::secret)}},
        {{file_item({"file:///home/me/clip.MOV"})}},
        {{file_item({"file:///home/me/cat.gif"})}},
        {{file_item({""})}},
        {{item(ClipKind::link)}},
    };
    QCOMPARE(QString::fromStdString(actions_of(cards[static_cast<std::size_t>(which)])), expected);
  }

  void removeFromTheBoardShown() {
    const ClipCard card{{item(ClipKind::text)}};
    QVERIFY(!(actions_of(card).find("unpin") != std::string::npos));
    QVERIFY(
        !(actions_of(card, std::string("gone")).find("unpin") != std::string::npos));  // a board that no longer exists
    // Searching for both words together also fixes the place: removal comes directly after
    // pinning.
    QVERIFY((actions_of(card, std::string("B1")).find("pin unpin") != std::string::npos));
    // The title takes the board's name from the list passed in. The comparison runs only for a
    // removal item, which the check above has shown to exist for "B1".
    for (const CardMenuItem& i : card_menu(card, std::string("B1"), {{"B1", "Work", ""}}, true))
      if (i.action == CardAction::remove_from_board) QCOMPARE(i.title, std::string("Remove from \u201cWork\u201d"));
    for (const CardMenuItem& i : card_menu(card, std::string("B1"), {{"B1", "工作", ""}}, false))
      if (i.action == CardAction::remove_from_board) QCOMPARE(i.title, std::string("从「工作」移除"));
  }

  // No title means no resume item: that is the answer when recording is not paused. When paused,
  // the end time is optional and changes the wording; the last argument picks English or Chinese.
  void pauseItem() {
    QVERIFY(!resume_title(false, std::nullopt, true));
    QCOMPARE(*resume_title(true, std::nullopt, true), std::string("Resume"));
    QCOMPARE(*resume_title(true, std::string("14:05"), true), std::string("Resume (paused until 14:05)"));
    QCOMPARE(*resume_title(true, std::string("14:05"), false), std::string("恢复记录（原定 14:05）"));
    QCOMPARE(pause_choices(true).back().value, 0);
    QCOMPARE(retention_choices(true)[2].title, std::string("A Month"));
    QCOMPARE(shortcut_table(false).size(), std::size_t(16));
    // Keys and description are joined by an ideographic space, U+3000, not an ASCII one.
    QCOMPARE(shortcut_line(shortcut_table(false).front()), std::string("Ctrl+Super+V\u3000打开 / 关闭面板"));
  }
};

// No application object is created: these checks need no event loop.
QTEST_APPLESS_MAIN(MenusTest)
#include "menus_test.moc"
