// The store over a real temporary folder: the size cap before the repeat
// check, repeats confirmed on the bytes, pruning, pins, clearing, editing,
// the debounced save and the files it leaves.
#include <QtTest>

#include <QUrl>

#include <sys/stat.h>

#include <fstream>

#include "clipboard/clip_open.h"
#include "clipboard/clip_store.h"
#include "zarp/base/fs.h"

using namespace zarp::clip;

namespace {

ClipCapture text_capture(const std::string& text) {
  ClipCapture capture;
  capture.reps = {{kPlainType, text}};
  capture.string = text;
  return capture;
}

std::string file_text(const std::filesystem::path& path) {
  auto text = zarp::read_file(path, 1 << 26);
  return text.ok() ? text.value() : std::string("<missing>");
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

}  // namespace

class StoreTest : public QObject {
  Q_OBJECT
  QTemporaryDir temp;
  std::filesystem::path dir() const { return std::filesystem::path(temp.path().toStdString()) / "scope" / "h"; }

 private slots:
  void cleanup() { std::filesystem::remove_all(temp.path().toStdString() + "/scope"); }

  void capAndRepeats() {
    ClipStore store(dir(), 50);
    QVERIFY(store.add(text_capture("first"), "A", "a", 100));
    QVERIFY(store.add(text_capture("second"), "B", "b", 110));
    const std::string first_id = store.entries()[1].id;
    // Over the cap: refused before the repeat search, nothing moves.
    ClipCapture big = text_capture("first");
    big.reps.push_back({kHtmlType, std::string(kMaxCaptureBytes, 'x')});
    QVERIFY(!store.add(big, "C", "c", 120));
    QCOMPARE(store.entries()[1].id, first_id);
    // Exactly at the cap is taken.
    ClipCapture exact = text_capture("y");
    exact.reps.push_back({kHtmlType, std::string(kMaxCaptureBytes - 1, 'x')});
    QVERIFY(store.add(exact, "C", "c", 121));
    store.remove(store.entries()[0].id);
    // A repeat moves the entry to the front with the later time and app.
    QVERIFY(store.add(text_capture("first"), "D", "d", 130));
    QCOMPARE(store.entries().size(), std::size_t(2));
    QCOMPARE(store.entries()[0].id, first_id);
    QCOMPARE(store.entries()[0].time, 130.0);
    QCOMPARE(store.entries()[0].app, std::string("D"));
    store.drain();
    QVERIFY(!std::filesystem::exists(store.item_path(first_id, 1)));
  }

  void aHashMatchIsConfirmedOnTheBytes() {
    {
      ClipStore store(dir(), 50);
      QVERIFY(store.add(text_capture("original"), "A", "a", 100));
      store.shut_down();
      // The stored payload differs from what the hash was taken over (as two
      // texts of one FNV value would).
      QVERIFY(zarp::write_file_atomic(store.item_path(store.entries()[0].id, 0), "other bytes").ok());
    }
    // Loaded again: the match is confirmed on the stored bytes (through
    // their digest, made off the main thread, or the file before it is in).
    for (bool wait : {false, true}) {
      ClipStore store(dir(), 50);
      if (wait) QTRY_VERIFY(store.digests_ready());
      QVERIFY(store.add(text_capture("original"), "B", "b", 101));
      QCOMPARE(store.entries().size(), std::size_t(2));  // not merged
      store.remove(store.entries().front().id);
      store.shut_down();
    }
  }

  // Once the digests are in, a repeat is known without its payload file:
  // the check reads no file on the main thread.
  void aRepeatIsKnownByItsDigestWithoutReadingTheFile() {
    {
      ClipStore store(dir(), 50);
      QVERIFY(store.add(text_capture("kept once"), "A", "a", 100));
      QVERIFY(store.add(text_capture("another"), "A", "a", 101));
      store.shut_down();
    }
    ClipStore store(dir(), 50);
    QTRY_VERIFY(store.digests_ready());
    for (const ClipEntry& e : store.entries()) std::filesystem::remove(store.item_path(e.id, 0));
    QVERIFY(store.add(text_capture("kept once"), "B", "b", 102));
    QCOMPARE(store.entries().size(), std::size_t(2));
    QCOMPARE(store.entries().front().preview, std::string("kept once"));
    QVERIFY(store.add(text_capture("new"), "B", "b", 103));  // a new text is new
    QCOMPARE(store.entries().size(), std::size_t(3));
    QVERIFY(store.add(text_capture("new"), "B", "b", 104));  // and known at once
    QCOMPARE(store.entries().size(), std::size_t(3));
  }

  void pruning() {
    ClipStore store(dir(), 50);
    store.set_retention_seconds(retention_seconds_for(7));
    QCOMPARE(retention_seconds_for(14), 2592000.0);
    QCOMPARE(retention_seconds_for(0), 2592000.0);
    QCOMPARE(retention_seconds_for(1), 86400.0);
    QCOMPARE(retention_seconds_for(365), 365 * 86400.0);
    QVERIFY(store.add(text_capture("pinned"), "", "", 0));
    const auto board = store.add_pinboard("Keep");
    store.pin(store.entries()[0].id, board.id);
    store.pin(store.entries()[0].id, board.id);
    QCOMPARE(store.entries()[0].pins->size(), std::size_t(1));
    for (int i = 0; i < 501; ++i) QVERIFY(store.add(text_capture("t" + std::to_string(i)), "", "", 1000 + i));
    QCOMPARE(store.entries().size(), std::size_t(501));  // 500 unpinned and the pinned one
    QCOMPARE(store.entries().back().preview, std::string("pinned"));
    QCOMPARE(store.entries()[499].preview, std::string("t1"));
    // Older than the retention: gone, pinned ones stay at any age.
    QVERIFY(store.prune(1000 + 7 * 86400 + 100.5));
    QCOMPARE(store.entries().size(), std::size_t(1 + 400));
    QVERIFY(!store.prune(1000 + 7 * 86400 + 100.5));

    QVERIFY(store.add(text_capture("AKIAABCDEFGHIJKLMNOP"), "", "", 2000000));
    const ClipEntry secret = store.entries()[0];
    store.pin(secret.id, board.id);
    QVERIFY(!store.entries()[0].pins);
    QCOMPARE(store.payloads(secret).size(), std::size_t(1));
    QVERIFY(!store.prune(2000300));  // exactly 300 s: kept
    QVERIFY(store.prune(2000301));
    QCOMPARE(store.payloads(secret).size(), std::size_t(0));
  }

  void pinboardsAndTitles() {
    ClipStore store(dir(), 50);
    std::vector<std::string> colours;
    for (int i = 0; i < 8; ++i) colours.push_back(store.add_pinboard("b" + std::to_string(i)).color);
    QCOMPARE(colours[3], std::string("#34c759"));
    QCOMPARE(colours[7], std::string("#ff3b30"));
    QVERIFY(store.add(text_capture("x"), "", "", 1));
    const std::string id = store.entries()[0].id;
    store.pin(id, store.pinboards()[0].id);
    store.delete_pinboard(store.pinboards()[0].id);
    QVERIFY(store.entries()[0].pins && store.entries()[0].pins->empty());
    store.set_title(id, "  name \n");
    QCOMPARE(*store.entries()[0].title, std::string("name"));
    store.set_title(id, "   ");
    QVERIFY(!store.entries()[0].title);
  }

  void editingText() {
    ClipStore store(dir(), 50);
    ClipCapture rich = text_capture("plain");
    rich.reps.push_back({kHtmlType, "<i>plain</i>"});
    QVERIFY(store.add(rich, "", "", 1));
    const std::string id = store.entries()[0].id;
    auto edited = store.edit_text(id, "https://example.org");
    QVERIFY(edited && edited->kind == ClipKind::link);
    QCOMPARE(edited->types, std::vector<std::string>{kPlainType});
    store.drain();
    QCOMPARE(file_text(store.item_path(id, 0)), std::string("https://example.org"));
    QVERIFY(!std::filesystem::exists(store.item_path(id, 1)));
    ClipCapture image;
    image.reps = {{kPngType, "png"}};
    QVERIFY(store.add(image, "", "", 2));
    QVERIFY(!store.edit_text(store.entries()[0].id, "x"));
  }

  void filesArePrivateAndTheSaveIsDebouncedAndFlushedAtShutDown() {
    {
      ClipStore store(dir(), 60000);  // would not fire within the test
      QVERIFY(store.add(text_capture("one"), "", "", 1));
      QVERIFY(store.add(text_capture("AKIAABCDEFGHIJKLMNOP"), "", "", 2));
      QVERIFY(store.save_pending());
      store.drain();
      QVERIFY(!std::filesystem::exists(dir() / "history.json"));
      store.shut_down();
      QVERIFY(!store.save_pending());
    }
    QCOMPARE(mode_of(dir()), 0700u);
    QCOMPARE(mode_of(dir() / "items"), 0700u);
    QCOMPARE(mode_of(dir() / "history.json"), 0600u);
    const std::string history = file_text(dir() / "history.json");
    QVERIFY2(history.find("one") != std::string::npos, history.c_str());
    QVERIFY(history.find("AKIA") == std::string::npos);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir() / "items"), {}), 1l);  // no secret payload
    ClipStore again(dir(), 50);
    QCOMPARE(again.entries().size(), std::size_t(1));
    // The debounced save fires a moment after the last change.
    QVERIFY(again.add(text_capture("two"), "", "", 3));
    QTRY_VERIFY_WITH_TIMEOUT(file_text(dir() / "history.json").find("two") != std::string::npos, 10000);
  }

  void anUnreadableHistoryIsSetAsideNotOverwritten() {
    std::filesystem::create_directories(dir());
    const std::string bad = R"([{"id":"A","kind":"text","time":1,"app":"","bundle":"","preview":"keep me",)"
                            R"("mono":false,"types":[],"urls":[],"hash":-1,"bytes":0}])";
    std::ofstream(dir() / "history.json") << bad;
    {
      ClipStore store(dir(), 50);
      QVERIFY(store.entries().empty());
      QVERIFY(store.add(text_capture("new"), "", "", 1));
      store.shut_down();
    }
    bool kept = false;
    for (const auto& item : std::filesystem::directory_iterator(dir()))
      if (item.path().filename().string().rfind("history.json.unreadable-", 0) == 0)
        kept = file_text(item.path()) == bad;
    QVERIFY(kept);
  }

  void anOpenedPictureGoesIntoAPrivateFolderUnderASafeName() {
    struct Case {
      std::string title, name;
    } cases[] = {
        {"Image", "Image-ABCDEF.png"},
        {"../../etc/passwd", "etcpasswd-ABCDEF.png"},
        {"...hidden", "hidden-ABCDEF.png"},
        {"a\nb\x01"
         "c\u200bd",
         "abcd-ABCDEF.png"},
        {"  ", "Image-ABCDEF.png"},
        {std::string(200, 'x'), std::string(kMaxOpenNameCharacters, 'x') + "-ABCDEF.png"},
    };
    for (const Case& c : cases) QCOMPARE(open_file_name(c.title, "ABCDEF12-3456"), c.name);
    const std::filesystem::path runtime = temp.path().toStdString() + "/scope";
    std::filesystem::create_directories(runtime);
    auto first = write_open_copy(runtime, "Image-ABCDEF.png", "png one");
    QVERIFY(first.ok());
    QCOMPARE(mode_of(runtime / "clipboard-open"), 0700u);
    QCOMPARE(mode_of(*first), 0600u);
    // Opened again: the earlier copy is replaced.
    QVERIFY(write_open_copy(runtime, "Image-ABCDEF.png", "png two").ok());
    QCOMPARE(file_text(*first), std::string("png two"));
    // A folder that someone else could read is refused, not used.
    std::filesystem::permissions(runtime / "clipboard-open", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    QVERIFY(!write_open_copy(runtime, "Image-ABCDEF.png", "png three").ok());
  }

  // Our recordings named by entries go with the last entry naming them; a
  // file elsewhere, or a path that climbs out of the folder, stays.
  void ownedFilesGoWithTheirLastEntry() {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path owned = root / "recordings";
    std::filesystem::create_directories(owned);
    auto make = [](const std::filesystem::path& path) {
      std::ofstream(path) << "movie";
      return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
    };
    auto files = [](const std::vector<std::string>& urls) {
      ClipCapture capture;
      capture.urls = urls;
      return capture;
    };
    const std::string take = make(owned / "Zarp Recording 1.mov"), gif = make(owned / "Zarp Recording 1.gif");
    const std::string users = make(root / "holiday.mov");
    std::filesystem::create_directories(root / "other");
    const std::string climbing = "file://" + (owned / ".." / "other" / "kept.mov").string();
    std::ofstream(root / "other" / "kept.mov") << "x";
    ClipStore store(root / "history", 60000);
    store.set_owned_folder(owned);
    store.add(files({take}), "Screenshot", "app", 100);
    store.add(files({take, gif}), "Files", "nautilus", 101);  // the same movie named twice
    store.add(files({users}), "Files", "nautilus", 102);
    store.add(files({climbing}), "Files", "nautilus", 103);
    QCOMPARE(store.entries().size(), std::size_t(4));
    auto id_naming = [&](const std::string& url) {
      for (const ClipEntry& e : store.entries())
        if (e.urls.front() == url) return e.id;
      return std::string();
    };
    store.remove(id_naming(users));
    store.remove(id_naming(climbing));
    store.drain();
    QVERIFY(std::filesystem::exists(root / "holiday.mov"));
    QVERIFY(std::filesystem::exists(root / "other" / "kept.mov"));
    store.remove(store.entries().back().id);  // the first entry: another still names the take
    store.drain();
    QVERIFY(std::filesystem::exists(owned / "Zarp Recording 1.mov"));
    store.clear_all();  // the last entry naming both
    store.drain();
    QVERIFY(!std::filesystem::exists(owned / "Zarp Recording 1.mov"));
    QVERIFY(!std::filesystem::exists(owned / "Zarp Recording 1.gif"));
  }

  void clearing() {
    ClipStore store(dir(), 50);
    QVERIFY(store.add(text_capture("a"), "", "", 1));
    QVERIFY(store.add(text_capture("b"), "", "", 2));
    QVERIFY(store.add(text_capture("c"), "", "", 3));
    const auto board = store.add_pinboard("P");
    store.pin(store.entries()[0].id, board.id);
    store.pin(store.entries()[2].id, board.id);
    store.clear_all();
    QCOMPARE(store.entries().size(), std::size_t(2));
    store.drain();
    QVERIFY(file_text(dir() / "history.json").find("\"b\"") == std::string::npos);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir() / "items"), {}), 2l);
    for (const auto& b : std::vector<ClipPinboard>(store.pinboards())) store.delete_pinboard(b.id);
    for (const auto& e : std::vector<ClipEntry>(store.entries())) store.remove(e.id);
    store.clear_all();
    store.drain();
    QVERIFY(!std::filesystem::exists(dir() / "history.json"));
    QVERIFY(!std::filesystem::exists(dir() / "pinboards.json"));
    QVERIFY(!std::filesystem::exists(dir() / "items"));
  }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "store_test.moc"
