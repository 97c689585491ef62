// The controller against the real X clipboard under Xvfb, with another X
// client (clipboard_peer, its own process) as the owner of each copy and as
// the text field that a synthetic paste lands in.
#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "clipboard/clipboard_controller.h"
#include "clipboard/clipboard_session.h"
#include "peer_reads.h"
#include "zarp/base/fs.h"
#include "zarp/checkout/paths.h"

using namespace zarp::clip;

namespace {

// The peer program, built beside this test.
QString peerProgram() { return QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()); }

class Peer {
 public:
  // Owns the clipboard with the given (type, bytes) pairs until another owner comes.
  explicit Peer(const QTemporaryDir& temp, const std::vector<std::pair<QString, QByteArray>>& reps) {
    QStringList args{QStringLiteral("own")};
    for (std::size_t i = 0; i < reps.size(); ++i) {
      const QString file = temp.filePath(QStringLiteral("rep-%1-%2").arg(++counter).arg(i));
      QFile out(file);
      out.open(QIODevice::WriteOnly);
      out.write(reps[i].second);
      out.close();
      args << reps[i].first + "=" + file;
    }
    process.start(peerProgram(), args);
    process.waitForReadyRead(20000);
    owned = process.readLine().trimmed() == "owned";
  }
  ~Peer() {
    process.kill();
    process.waitForFinished(2000);
  }
  QProcess process;
  bool owned = false;
  static inline int counter = 0;
};

std::vector<std::pair<QString, QByteArray>> text(const QByteArray& value) { return {{"text/plain", value}}; }

QByteArray png_bytes(QColor colour) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray url_of(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }

// The controller's copy or paste, waited for: its answer once the payload
// read on the store's writer is in (false when none came).
bool answered(const std::function<void(ClipboardController::CopyDone)>& ask) {
  auto answer = std::make_shared<std::optional<bool>>();
  ask([answer](bool done) { *answer = done; });
  (void)QTest::qWaitFor([&] { return answer->has_value(); }, 10000);
  return answer->value_or(false);
}

}  // namespace

class ClipboardX11Test : public QObject {
  Q_OBJECT
  QTemporaryDir temp;
  std::unique_ptr<ClipboardController> controller;
  std::filesystem::path dir() const { return std::filesystem::path(temp.path().toStdString()) / "history"; }

  ControllerOptions options(int tick_ms) {
    ControllerOptions o;
    o.tick_ms = tick_ms;
    o.debounce_ms = 100;
    o.front_app = [] { return std::optional<FrontApp>(FrontApp{"Editor", "org.example.Editor"}); };
    return o;
  }
  std::size_t count() { return controller->store().entries().size(); }
  const ClipEntry& front() { return controller->store().entries().front(); }

 private slots:
  void init() {
    std::filesystem::remove_all(dir());
    controller = std::make_unique<ClipboardController>(dir(), options(100));
  }
  void cleanup() { controller.reset(); }

  void eachKindIsCapturedOnce() {
    Peer plain(temp, text("hello from another program"));
    QVERIFY(plain.owned);
    QTRY_COMPARE(count(), std::size_t(1));
    QCOMPARE(front().kind, ClipKind::text);
    QCOMPARE(front().app, std::string("Editor"));
    QTest::qWait(400);
    QCOMPARE(count(), std::size_t(1));  // the same copy is not taken again

    Peer html(temp, {{"text/plain", "bold"}, {"text/html", "<b>bold</b><img src=\"http://x/y.png\">"}});
    QTRY_COMPARE(count(), std::size_t(2));
    QCOMPARE(front().types, (std::vector<std::string>{kPlainType, kHtmlType}));

    Peer image(temp, {{"image/png", png_bytes(Qt::red)}});
    QTRY_COMPARE(count(), std::size_t(3));
    QCOMPARE(front().kind, ClipKind::image);
    QCOMPARE(controller->store().payloads(front()).at(0).second, png_bytes(Qt::red).toStdString());

    Peer files(temp, {{"text/uri-list", "file:///tmp/a.txt\nfile:///tmp/b%20c.pdf\n"}});
    QTRY_COMPARE(count(), std::size_t(4));
    QCOMPARE(front().kind, ClipKind::file);
    QCOMPARE(front().preview, std::string("a.txt\nb c.pdf"));

    Peer link(temp, text("https://example.org/page"));
    QTRY_COMPARE(count(), std::size_t(5));
    QCOMPARE(front().kind, ClipKind::link);
  }

  // A file manager's copy (Nautilus offers these three) is kept as a file
  // list, a line break in a name shown as one name; written back it is a
  // file list again in every form, its paths as plain text. A recording
  // (a capture's file, stored without payloads) copies the same way.
  void aFileListIsKeptAndServedAsFileManagersDo() {
    const QString one = temp.filePath("a b.txt"), two = temp.filePath("line\nbreak.txt");
    for (const QString& path : {one, two}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QByteArray list = url_of(one) + "\r\n" + url_of(two) + "\r\n";
    const QByteArray paths = one.toUtf8() + "\n" + two.toUtf8();
    Peer files(temp, {{"x-special/gnome-copied-files", "copy\n" + url_of(one) + "\n" + url_of(two)},
                      {"text/uri-list", list},
                      {"text/plain", paths}});
    QVERIFY(files.owned);
    QTRY_COMPARE(count(), std::size_t(1));
    QCOMPARE(front().kind, ClipKind::file);
    QCOMPARE(QString::fromStdString(front().preview), QString("a b.txt\nline") + QChar(0x2424) + "break.txt");
    QCOMPARE(front().types, (std::vector<std::string>{kUriListType, "x-special/gnome-copied-files", kPlainType}));
    QCOMPARE(front().hash, content_hash(paths.toStdString()));  // a repeat is known by its paths
    const std::string id = front().id;
    const QStringList types{"text/uri-list", "x-special/gnome-copied-files", "text/plain"};

    QVERIFY(answered([&](auto done) { controller->copy(id, false, done); }));
    auto read = read_by_peer(types);
    QCOMPARE(read["text/uri-list"], list);
    QCOMPARE(read["x-special/gnome-copied-files"], "copy\n" + url_of(one) + "\n" + url_of(two));
    QCOMPARE(read["text/plain"], paths);
    QVERIFY(answered([&](auto done) { controller->copy(id, true, done); }));  // plain: the paths only
    read = read_by_peer(types);
    QCOMPARE(read["text/uri-list"], QByteArray());
    QCOMPARE(read["text/plain"], paths);

    const QString movie = temp.filePath("Recording 1.mov");
    QFile(movie).open(QIODevice::WriteOnly);
    ClipCapture recording;
    recording.urls = {url_of(movie).toStdString()};
    QVERIFY(controller->deliver_capture(recording, "Screenshot"));
    QVERIFY(answered([&](auto done) { controller->copy(front().id, false, done); }));
    read = read_by_peer(types);
    QCOMPARE(read["text/uri-list"], url_of(movie) + "\r\n");
    QCOMPARE(read["text/plain"], movie.toUtf8());
    QTest::qWait(400);
    QCOMPARE(count(), std::size_t(2));  // our own writes: nothing new
  }

  // Several entries written as one: texts joined into one text, file lists
  // into one list with the texts beside them; plain text joins everything.
  void severalEntriesAreWrittenAsOne() {
    const QString file = temp.filePath("joined.txt");
    QFile(file).open(QIODevice::WriteOnly);
    ClipCapture files;
    files.urls = {url_of(file).toStdString()};
    QVERIFY(controller->deliver_capture(files, "Files"));
    const std::string file_id = front().id;
    {
      Peer first(temp, text("first text"));
      QTRY_COMPARE(count(), std::size_t(2));
    }
    const std::string first_id = front().id;
    Peer link(temp, text("https://example.org/x"));
    QTRY_COMPARE(count(), std::size_t(3));
    const std::string link_id = front().id;
    const QStringList types{"text/uri-list", "text/plain"};
    struct Case {
      std::vector<std::string> ids;
      bool plain;
      QByteArray uris, text;
    } cases[] = {
        {{first_id, link_id}, false, "", "first text\nhttps://example.org/x"},
        {{first_id, file_id}, false, url_of(file) + "\r\n", "first text\n" + file.toUtf8()},
        {{file_id, first_id}, true, "", file.toUtf8() + "\nfirst text"},
    };
    for (const Case& c : cases) {
      QVERIFY(answered([&](auto done) { controller->copy_many(c.ids, c.plain, done); }));
      const auto read = read_by_peer(types);
      QCOMPARE(read["text/uri-list"], c.uris);
      QCOMPARE(read["text/plain"], c.text);
      QCOMPARE(front().id, c.ids.front());  // the first ends up newest
    }
  }

  // A copy larger than the history keeps is refused from its announced size
  // (the owner's INCR transfer) and said; the next copy is recorded as ever.
  void aCopyOverTheLimitIsRefusedAndSaid() {
    QSignalSpy too_large(controller.get(), &ClipboardController::copyTooLarge);
    {
      Peer big(temp, text(QByteArray(50 * 1024 * 1024, 'x')));
      QVERIFY(big.owned);
      QTRY_COMPARE_WITH_TIMEOUT(too_large.size(), 1, 20000);
    }
    QCOMPARE(count(), std::size_t(0));
    Peer small(temp, text("small after big"));
    QTRY_COMPARE(count(), std::size_t(1));
    QCOMPARE(front().preview, std::string("small after big"));
    QCOMPARE(too_large.size(), 1);
  }

  // A paste into a real xterm: its paste key is Shift+Insert of the primary
  // selection (Ctrl+V there is the literal-next key).
  void aPasteIntoXtermUsesItsOwnKey() {
    QCOMPARE(paste_keys_for("XTerm"), PasteKeys::shift_insert);
    QCOMPARE(paste_keys_for("Gnome-terminal"), PasteKeys::control_shift_v);
    QCOMPARE(paste_keys_for("firefox"), PasteKeys::control_v);
    ControllerOptions o = options(100);
    o.front_app = focused_front_app;
    controller = std::make_unique<ClipboardController>(dir(), o);
    {
      Peer plain(temp, text("echo pasted into xterm"));
      QTRY_COMPARE(count(), std::size_t(1));
    }
    const QString out = temp.filePath("xterm-line");
    QProcess xterm;
    xterm.start("xterm",
                {"-geometry", "80x10+0+0", "-e", "sh", "-c", "IFS= read -r line; printf %s \"$line\" > \"$0\"", out});
    QVERIFY(xterm.waitForStarted(10000));
    QString window;
    QVERIFY(QTest::qWaitFor(
        [&] {
          QProcess search;
          search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(xterm.processId())});
          search.waitForFinished(5000);
          window = QString::fromUtf8(search.readAllStandardOutput()).split('\n').first().trimmed();
          return !window.isEmpty();
        },
        20000));
    QCOMPARE(QProcess::execute("xdotool", {"windowfocus", "--sync", window}), 0);
    QTRY_VERIFY(focused_front_app() && focused_front_app()->id == "XTerm");
    QVERIFY(answered([&](auto done) { controller->paste(front().id, false, done); }));
    QTest::qWait(300);
    QCOMPARE(QProcess::execute("xdotool", {"key", "Return"}), 0);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 10000));
    QFile line(out);
    QVERIFY(line.open(QIODevice::ReadOnly));
    QCOMPARE(line.readAll(), QByteArray("echo pasted into xterm"));
    xterm.kill();
    xterm.waitForFinished(5000);
  }

  void aPasswordManagersCopyIsNotRecorded() {
    Peer secret(temp, {{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
    QVERIFY(secret.owned);
    QTest::qWait(500);
    QCOMPARE(count(), std::size_t(0));
    // The same text without the hint is recorded: the hint alone kept it out.
    Peer plain(temp, text("hunter2"));
    QTRY_COMPARE(count(), std::size_t(1));
  }

  // Nothing polls the clipboard: a copy is found through the X server's
  // notice, and an entry reaching its age limit goes on its own, with no
  // copy after it to wake the watcher.
  void anEntryExpiresWithoutAnotherCopy() {
    ControllerOptions o = options(100);
    o.retention_seconds = 2;
    controller = std::make_unique<ClipboardController>(dir(), o);
    {
      Peer plain(temp, text("gone in two seconds"));
      QTRY_COMPARE(count(), std::size_t(1));
    }
    QSignalSpy changed(controller.get(), &ClipboardController::entriesChanged);
    QTRY_COMPARE_WITH_TIMEOUT(count(), std::size_t(0), 20000);
    QVERIFY(!changed.isEmpty());
  }

  void twoCopiesInsideOneTickGiveOneEntry() {
    controller = std::make_unique<ClipboardController>(dir(), options(60000));
    QSignalSpy notices(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    {
      Peer first(temp, text("first"));
      Peer second(temp, text("second"));
      QVERIFY(first.owned && second.owned);
      // Both change notices arrive (the X server's, read in Qt's own time).
      QTRY_VERIFY_WITH_TIMEOUT(notices.size() >= 2, 10000);
      // The spy may also hold a late notice of the last test's owner going
      // away, so two notices do not yet mean the second copy's was read.
      // Until it is, this process's X time predates the second owner's, and
      // the owner refuses a read that old: wait until the copy reads back.
      QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("second"), 10000);
      controller->tick();  // one read, off this thread, of what is there now
      QTRY_COMPARE(count(), std::size_t(1));
      QTest::qWait(300);
    }
    QCOMPARE(count(), std::size_t(1));
    QCOMPARE(front().preview, std::string("second"));
  }

  void ourOwnWriteIsNotRecordedAndPastesIntoAnotherProgram() {
    {
      Peer plain(temp, text("paste me"));
      QTRY_COMPARE(count(), std::size_t(1));
    }
    Peer other(temp, text("later copy"));
    QTRY_COMPARE(count(), std::size_t(2));
    const std::string id = controller->store().entries()[1].id;

    QProcess field;
    field.start(peerProgram(), {QStringLiteral("field")});
    QVERIFY(field.waitForReadyRead(20000));
    const QByteArray ready = field.readLine().trimmed();
    QVERIFY(ready.startsWith("ready "));
    // The field's window takes the keyboard (no window manager under Xvfb).
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                           QString::fromLatin1(ready.mid(6))}),
             0);
    QVERIFY(answered([&](auto done) { controller->paste(id, false, done); }));
    QByteArray typed;
    QTRY_VERIFY_WITH_TIMEOUT((typed += field.readAllStandardOutput()).contains("paste me"), 5000);
    QTest::qWait(400);
    QCOMPARE(count(), std::size_t(2));  // the write back is ours: no new entry
    QCOMPARE(front().id, id);           // and it moved to the front
    field.kill();
    field.waitForFinished(2000);
  }

  void pauseAndResume() {
    controller->pause(std::nullopt);
    {
      Peer during(temp, text("during the pause"));
      QTest::qWait(400);
    }
    QCOMPARE(count(), std::size_t(0));
    controller->resume();
    Peer after(temp, text("after the pause"));
    QTRY_COMPARE(count(), std::size_t(1));
    QCOMPARE(front().preview, std::string("after the pause"));
  }

  void theSessionFollowsConfigureAndClearsOnlyItsFolder() {
    controller.reset();
    ClipboardSession session(options(100));
    const std::string d = dir().string();
    session.configure("{\"active\":true,\"dir\":\"" + d + "\"}");
    ClipboardController* first = session.current();
    QVERIFY(first != nullptr);
    session.configure("{\"active\":true,\"dir\":\"" + d + "\"}");
    QCOMPARE(session.current(), first);  // same folder: untouched
    session.configure("not json");
    QCOMPARE(session.current(), first);
    session.configure("{\"active\":true,\"dir\":\"relative/folder\"}");
    QCOMPARE(session.current(), first);
    {
      Peer plain(temp, text("kept on stop"));
      QTRY_COMPARE(session.current()->store().entries().size(), std::size_t(1));
    }
    // A trailing "/" is another folder: stopped (saved, flushed) and started again.
    session.configure("{\"active\":true,\"dir\":\"" + d + "/\"}");
    QVERIFY(session.current() != nullptr);
    QCOMPARE(session.current()->store().entries().size(), std::size_t(1));
    session.configure("{\"active\":true,\"dir\":null}");
    QVERIFY(session.current() == nullptr);
    QVERIFY(std::filesystem::exists(dir() / "history.json"));

    // While off: a folder never configured is left alone, the configured one is cleared.
    const auto elsewhere = std::filesystem::path(temp.path().toStdString()) / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    QVERIFY(zarp::write_file_atomic(elsewhere / "history.json", "[]").ok());
    session.clear(elsewhere.string());
    QVERIFY(std::filesystem::exists(elsewhere / "history.json"));
    session.configure("{\"active\":false,\"dir\":\"" + d + "\"}");
    session.clear(d);
    QVERIFY(!std::filesystem::exists(dir() / "history.json"));
    QVERIFY(!std::filesystem::exists(dir() / "items"));
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ClipboardX11Test test;
  return QTest::qExec(&test, argc, argv);
}
#include "clipboard_x11_test.moc"
