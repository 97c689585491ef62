// What a card dragged out of the shelf offers, by kind, from a real store in
// a temporary folder: the types, their bytes, and stored files read only
// when a drop asks for them.
#include <QtTest>

#include <fstream>

#include "clipboard/clip_drag.h"
#include "clipboard/clip_store.h"
#include "held_writer.h"

using namespace zarp::clip;

namespace {

ClipCapture capture_of(std::vector<Representation> reps, std::vector<std::string> urls = {}) {
  ClipCapture capture;
  for (const Representation& rep : reps)
    if (rep.first == kPlainType) capture.string = rep.second;
  capture.reps = std::move(reps);
  capture.urls = std::move(urls);
  return capture;
}

// (type, bytes) of every offer, each read as a drop would read it.
QStringList read_offers(const std::vector<DragOffer>& offers) {
  QStringList out;
  for (const DragOffer& offer : offers) {
    const auto bytes = offer_bytes(offer);
    out << QString::fromStdString(offer.type) + "=" + (bytes ? QString::fromStdString(*bytes) : QString("<none>"));
  }
  return out;
}

}  // namespace

class DragTest : public QObject {
  Q_OBJECT
  QTemporaryDir temp;

 private slots:
  void offersByKind_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("expected");
    const QString plain = kPlainType, html = kHtmlType, uris = kUriListType, png = kPngType;
    QTest::newRow("text with its HTML") << 0 << QStringList{plain + "=Quarterly numbers", html + "=<b>Quarterly</b>"};
    QTest::newRow("link as its address and text")
        << 1 << QStringList{uris + "=https://example.org/a%20b\r\n", plain + "=https://example.org/a%20b"};
    QTest::newRow("picture as its PNG") << 2 << QStringList{png + "=PNGBYTES"};
    QTest::newRow("file list: the first file only") << 3 << QStringList{uris + "=FIRST\r\n"};
    QTest::newRow("a secret's real text, kept in memory")
        << 4 << QStringList{plain + "=token AKIAABCDEFGHIJKLMNOP here"};
    QTest::newRow("colour as text") << 5 << QStringList{plain + "=#2383E2"};
  }
  void offersByKind() {
    QFETCH(int, which);
    QFETCH(QStringList, expected);
    ClipStore store(temp.filePath("kinds").toStdString(), 50);
    const std::string first =
        QUrl::fromLocalFile(temp.filePath("first file.txt")).toString(QUrl::FullyEncoded).toStdString();
    std::ofstream(temp.filePath("first file.txt").toStdString()) << "x";
    std::ofstream(temp.filePath("second.txt").toStdString()) << "y";
    const std::string second = QUrl::fromLocalFile(temp.filePath("second.txt")).toString().toStdString();
    const std::vector<ClipCapture> captures = {
        capture_of({{kPlainType, "Quarterly numbers"}, {kHtmlType, "<b>Quarterly</b>"}}),
        capture_of({{kPlainType, " https://example.org/a%20b\n"}}),
        capture_of({{kPngType, "PNGBYTES"}}),
        capture_of({{kUriListType, first + "\n" + second + "\n"}}, {first, second}),
        capture_of({{kPlainType, "token AKIAABCDEFGHIJKLMNOP here"}}),
        capture_of({{kPlainType, "#2383E2"}}),
    };
    QVERIFY(store.add(captures[static_cast<std::size_t>(which)], "App", "app", 1000));
    const ClipEntry& entry = store.entries().front();
    if (which == 4) QCOMPARE(entry.kind, ClipKind::secret);
    store.drain();
    expected.replaceInStrings("FIRST", QString::fromStdString(first));
    QCOMPARE(read_offers(drag_offers(entry, store)), expected);
  }

  // Where the kind's own form cannot be had, the entry goes as text.
  void fallsBackToText() {
    ClipStore store(temp.filePath("fallback").toStdString(), 50);
    ClipEntry link;
    link.id = "L";
    link.kind = ClipKind::link;
    link.preview = "not an address at all";
    QCOMPARE(read_offers(drag_offers(link, store)), QStringList{QString(kPlainType) + "=not an address at all"});
    ClipEntry tiff = link;
    tiff.kind = ClipKind::image;
    tiff.types = {kTiffType};
    tiff.preview = "Image";
    QCOMPARE(read_offers(drag_offers(tiff, store)), QStringList{QString(kPlainType) + "=Image"});
    ClipEntry no_url = link;
    no_url.kind = ClipKind::file;
    no_url.preview = "report.pdf";
    QCOMPARE(read_offers(drag_offers(no_url, store)), QStringList{QString(kPlainType) + "=report.pdf"});
    // Bytes that are not UTF-8 are repaired rather than refused.
    QVERIFY(store.add(capture_of({{kPlainType, "caf\xe9 ok"}}), "App", "app", 1000));
    store.drain();
    QCOMPARE(read_offers(drag_offers(store.entries().front(), store)),
             QStringList{QString(kPlainType) + "=caf" + QChar(0xfffd) + " ok"});
  }

  // A drag starts while the store's writer is busy (a large copy just
  // landed, a slow disk): the offers are made without waiting for it, and
  // the text is read when the drop asks, once the writer has written it.
  void aDragDoesNotWaitForTheWriter() {
    ClipStore store(temp.filePath("held").toStdString(), 50);
    QVERIFY(store.add(capture_of({{kPlainType, "Quarterly numbers"}, {kHtmlType, "<b>Quarterly</b>"}}), "App", "app",
                      1000));
    const auto hold = hold_writer(store);
    const std::vector<DragOffer> offers = drag_offers(store.entries().front(), store);
    QCOMPARE(hold->load(), int(kWriterHeld));
    hold->store(kWriterReleased);
    store.drain();
    QCOMPARE(read_offers(offers),
             (QStringList{QString(kPlainType) + "=Quarterly numbers", QString(kHtmlType) + "=<b>Quarterly</b>"}));
  }

  // A file that is gone offers nothing; a stored picture removed after the
  // drag began is offered but hands over no data.
  void missingFiles() {
    ClipStore store(temp.filePath("missing").toStdString(), 50);
    const std::string gone = QUrl::fromLocalFile(temp.filePath("gone.pdf")).toString().toStdString();
    QVERIFY(store.add(capture_of({{kUriListType, gone + "\n"}}, {gone}), "Files", "files", 1000));
    QVERIFY(drag_offers(store.entries().front(), store).empty());
    QVERIFY(store.add(capture_of({{kPngType, "PNGBYTES"}}), "App", "app", 1001));
    store.drain();
    const auto offers = drag_offers(store.entries().front(), store);
    QCOMPARE(offers.size(), std::size_t{1});
    QVERIFY(offers[0].file.has_value());
    std::filesystem::remove(*offers[0].file);
    QCOMPARE(read_offers(offers), QStringList{QString(kPngType) + "=<none>"});
  }
};

QTEST_GUILESS_MAIN(DragTest)
#include "drag_test.moc"
