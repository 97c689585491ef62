// The picture behind a transcript's image link: which references count,
// how files resolve, what is refused, and a large photo read upright at
// 1600 pixels (real files written with Qt's image writer).
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include "agents/session/agent_bridge.h"
#include "model/markdown_image.h"

using namespace zarp::native_island;

namespace {

// The role defaults to assistant, so a test that wants another speaker has to say so; the tool
// case below uses that to show that the same text no longer counts.
QList<AgentTranscriptItem> saying(const QString& text,
                                  AgentTranscriptItem::Role role = AgentTranscriptItem::Role::assistant) {
  AgentTranscriptItem item;
  item.role = role;
  item.text = text;
  return {item};
}

// Gives the size of the picture inside a data URL. The prefix is 22 characters long, hence
// mid(22). A missing value or another prefix gives an invalid QSize and bytes that are no PNG give
// an empty one, so comparing with a real size fails in each case.
QSize decodedSize(const std::optional<QString>& data) {
  if (!data || !data->startsWith("data:image/png;base64,")) return {};
  QImage image;
  image.loadFromData(QByteArray::fromBase64(data->mid(22).toLatin1()), "PNG");
  return image.size();
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Each makes its own temporary folder, so no
// files pass from one to the next.
class MarkdownImageTest : public QObject {
  Q_OBJECT

 private slots:
  void references_files_and_limits() {
    QTemporaryDir dir;
    QImage small(40, 30, QImage::Format_RGB32);
    // A QImage made from a size holds uninitialised pixels until it is filled.
    small.fill(Qt::red);
    QVERIFY(small.save(dir.filePath("shot.png")));
    QVERIFY(small.save(dir.filePath("my shot.png")));
    const QString folder = dir.path();
    const QSize size(40, 30);
    // The base case; the next two change one thing each, the missing exclamation mark and then the
    // role, so the refusal comes from that alone.
    QCOMPARE(decodedSize(markdownImageData("shot.png", saying("Here: ![the shot](shot.png)"), folder)), size);
    QCOMPARE(markdownImageData("shot.png", saying("Here: [the shot](shot.png)"), folder), std::nullopt);
    QCOMPARE(markdownImageData("shot.png", saying("![x](shot.png)", AgentTranscriptItem::Role::tool), folder),
             std::nullopt);
    // Markdown needs angle brackets around a target with a space. The percent-escaped spelling
    // below finds the same file, and its title is not part of the reference.
    QCOMPARE(decodedSize(markdownImageData("my shot.png", saying("![x](<my shot.png>)"), folder)), size);
    QCOMPARE(decodedSize(markdownImageData("my%20shot.png", saying("![x](my%20shot.png \"title\")"), folder)), size);
    const QString absolute = dir.filePath("shot.png");
    // A file URL carries an absolute path, so the empty folder does no harm. An empty host and
    // localhost both mean this machine; another host is refused although the path exists here.
    QCOMPARE(decodedSize(markdownImageData("file://" + absolute, saying("![x](file://" + absolute + ")"), "")), size);
    QCOMPARE(decodedSize(markdownImageData("file://localhost" + absolute,
                                           saying("![x](file://localhost" + absolute + ")"), "")),
             size);
    QCOMPARE(markdownImageData("file://other" + absolute, saying("![x](file://other" + absolute + ")"), ""),
             std::nullopt);
    QCOMPARE(markdownImageData("https://example.com/a.png", saying("![x](https://example.com/a.png)"), folder),
             std::nullopt);
    QCOMPARE(markdownImageData("//host/a.png", saying("![x](//host/a.png)"), folder), std::nullopt);
    QCOMPARE(markdownImageData("shot.png", saying("![x](shot.png)"), ""), std::nullopt);  // no folder
    // An empty file, a folder named .png, an svg, a file over 20 MiB.
    QFile empty(dir.filePath("empty.png"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QDir(folder).mkdir("folder.png"));
    QFile svg(dir.filePath("a.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg'/>");
    svg.close();
    QFile big(dir.filePath("big.jpg"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(21 * 1048576, 'x'));
    big.close();
    // Each name is properly referenced as an image, so the refusal comes from the file itself.
    for (const char* name : {"empty.png", "folder.png", "a.svg", "big.jpg"})
      QCOMPARE(markdownImageData(name, saying(QString("![x](") + name + ")"), folder), std::nullopt);
    QCOMPARE(markdownImageData(QString(8193, 'a'), saying("x"), folder), std::nullopt);
  }

  // The session bridge's "image" over the session's own transcript.
  void the_bridge_answers_with_the_picture() {
    QTemporaryDir dir;
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::green);
    QVERIFY(small.save(dir.filePath("chart.png")));
    QFile transcript(dir.filePath("t.jsonl"));
    QVERIFY(transcript.open(QIODevice::WriteOnly));
    // The delimiter j is needed because the JSON contains a parenthesis followed by a quote, which
    // would end a plain raw string. The newline is a separate ordinary literal, since a raw one
    // would keep the backslash.
    transcript.write(R"j({"type":"assistant","message":{"content":"See ![chart](chart.png)"}})j"
                     "\n");
    // Closing flushes the buffered line to disk before the bridge reads it.
    transcript.close();
    AgentSession session;
    session.id = "s";
    session.source = "claude";
    session.cwd = dir.path();
    session.transcript = transcript.fileName();
    // Answers with the same session for whatever id is asked.
    const AgentSessionLookup lookup = [&](const QString&) { return std::optional<AgentSession>(session); };
    const InputRouteTools tools;
    auto ask = [&](const char* text) {
      return islandAgentSession(zarp::Json{{"session", "s"}, {"command", "image"}, {"text", text}}, lookup, tools,
                                markdownImageData);
    };
    const zarp::Json reply = ask("chart.png");
    QVERIFY(reply.contains("image"));
    QCOMPARE(decodedSize(QString::fromStdString(reply["image"].get<std::string>())), QSize(20, 10));
    QCOMPARE(ask("other.png"), zarp::Json::object());
  }

  void a_large_photo_comes_back_at_1600_upright() {
    QTemporaryDir dir;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QVERIFY(photo.save(dir.filePath("photo.jpg"), "JPEG", 80));
    // The longer side goes from 4000 to 1600, a factor of 0.4, so 3000 becomes 1200.
    QCOMPARE(decodedSize(markdownImageData("photo.jpg", saying("![p](photo.jpg)"), dir.path())), QSize(1600, 1200));
  }
};

QTEST_GUILESS_MAIN(MarkdownImageTest)
#include "markdown_image_test.moc"
