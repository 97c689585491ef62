// What a copy becomes: the skip rules, the kinds, secret masking, links,
// code-like text, colours and the content hash.
#include <QtTest>

#include "clipboard/clip_capture.h"

using namespace zarp::clip;

namespace {

const QString kDots = QString(8, QChar(0x2022));

ClipCapture text_capture(const std::string& text) {
  ClipCapture capture;
  capture.reps = {{kPlainType, text}};
  capture.string = text;
  return capture;
}

}  // namespace

class CaptureTest : public QObject {
  Q_OBJECT
 private slots:
  void skipRules() {
    const std::optional<std::string> none;
    QCOMPARE(skip_reason({kPlainType, own_write_type()}, none, none), std::optional<std::string>("own"));
    QCOMPARE(skip_reason({kPlainType, "org.nspasteboard.ConcealedType"}, none, none),
             std::optional<std::string>("concealed"));
    QCOMPARE(skip_reason({"org.nspasteboard.TransientType"}, none, none), std::optional<std::string>("transient"));
    QCOMPARE(skip_reason({kPlainType, kPasswordHintType}, std::optional<std::string>("secret"), none),
             std::optional<std::string>("concealed"));
    // The hint with another value does not conceal.
    QCOMPARE(skip_reason({kPlainType, kPasswordHintType}, std::optional<std::string>("plain"), none), none);
    QCOMPARE(skip_reason({kPlainType}, none, std::optional<std::string>("org.keepassxc.KeePassXC")),
             std::optional<std::string>("excluded"));
    QCOMPARE(skip_reason({kPlainType}, none, std::optional<std::string>("org.gnome.TextEditor")), none);
    QCOMPARE(skip_reason({kPlainType}, none, none), none);  // no window in front is no reason
  }

  void kinds() {
    struct Case {
      const char* text;
      ClipKind kind;
    } cases[] = {
        {"#A1b2C3", ClipKind::color},
        {"  #fff \n", ClipKind::color},
        {"#12345", ClipKind::text},
        {"#11223344", ClipKind::color},
        {"https://example.org/a?b=1", ClipKind::link},
        {"http://exa mple.org", ClipKind::text},
        {"ftp://example.org", ClipKind::text},
        {"https:", ClipKind::text},
        {"hello", ClipKind::text},
        {"key AKIAABCDEFGHIJKLMNOP here", ClipKind::secret},
    };
    for (const Case& c : cases) QCOMPARE(classify(QString::fromUtf8(c.text), false, false), c.kind);
    QCOMPARE(classify(std::nullopt, true, false), ClipKind::image);
    QCOMPARE(classify(QStringLiteral("  "), true, false), ClipKind::image);
    QCOMPARE(classify(QStringLiteral("x"), true, true), ClipKind::file);
    QCOMPARE(classify(std::nullopt, false, false), ClipKind::text);
  }

  void masking() {
    QCOMPARE(mask_secrets(QStringLiteral("id AKIAABCDEFGHIJKLMNOP ok")),
             QStringLiteral("id AKIAA") + kDots + QStringLiteral("MNOP ok"));
    // A key block without its end is masked to the end of the text.
    const QString pem = QStringLiteral("before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nabc");
    const QString masked = mask_secrets(pem);
    QCOMPARE(masked, QStringLiteral("before\n-----BEGIN PRIVATE KEY----- ") + kDots);
    QCOMPARE(masked.mid(7).toUtf8().size(), 52);
    // A token and a GitHub token in either order.
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.abcdefghijklmnop");
    const QString gh = QStringLiteral("ghp_") + QString(36, 'a');
    for (const QString& text : {jwt + " and " + gh, gh + " and " + jwt}) {
      const QString out = mask_secrets(text);
      QVERIFY2(!out.contains(QStringLiteral("eyJzdWIi")) && !out.contains(QString(20, 'a')), qPrintable(out));
      QCOMPARE(out.count(kDots), 2);
    }
    // Overlapping matches (a key token inside a key block) leave neither readable.
    const QString nested = QStringLiteral("-----BEGIN PRIVATE KEY-----\nsk-") + QString(24, 'x') +
                           QStringLiteral("\n-----END PRIVATE KEY-----");
    QVERIFY(!mask_secrets(nested).contains(QStringLiteral("xxxx")));
    QCOMPARE(secret_ranges(QStringLiteral("plain words")).size(), std::size_t(0));
    // Each pattern finds its own token.
    const QString tokens[] = {
        QStringLiteral("sk-ant-") + QString(24, 'b'),     QStringLiteral("sk-") + QString(20, 'c'),
        QStringLiteral("github_pat_") + QString(40, 'd'), QStringLiteral("xoxb-1234567890"),
        QStringLiteral("AIza") + QString(35, 'e'),
    };
    for (const QString& token : tokens) QCOMPARE(secret_ranges(" " + token + " ").size(), std::size_t(1));
  }

  void codeLikeText() {
    QVERIFY(looks_like_code(QStringLiteral(" {\"a\": 1} ")));
    QVERIFY(looks_like_code(QStringLiteral("a\n  b\nc")));      // 1/3
    QVERIFY(!looks_like_code(QStringLiteral("a\n  b\nc\nd")));  // 0.25
    QVERIFY(looks_like_code(QStringLiteral("a\r\n\tb\r\nc")));
    QVERIFY(!looks_like_code(QStringLiteral("a\n\n\n  b")));  // empty lines are no lines
    QVERIFY(has_control_characters(QStringLiteral("a\x01")));
    QVERIFY(has_control_characters(QString::fromUtf8("a\u200Bb")));  // format
    QVERIFY(!has_control_characters(QStringLiteral("plain")));
  }

  void hashAndEntries() {
    QCOMPARE(content_hash(""), 14695981039346656037ull);
    QCOMPARE(content_hash("a"), 0xaf63dc4c8601ec8cull);
    // Rich text beside the same text hashes the same: only the text counts.
    ClipCapture rich = text_capture("hello");
    rich.reps.push_back({kHtmlType, "<b>hello</b>"});
    QCOMPARE(make_entry(rich, "X", 1, "", "").entry.hash, make_entry(text_capture("hello"), "Y", 1, "", "").entry.hash);
    QCOMPARE(make_entry(rich, "X", 1, "", "").entry.bytes, std::int64_t(5 + 12));

    // File lists: read from a real owner in clipboard_x11_test.

    const MadeEntry secret = make_entry(text_capture("AKIAABCDEFGHIJKLMNOP"), "S", 1, "", "");
    QCOMPARE(secret.entry.kind, ClipKind::secret);
    QCOMPARE(QString::fromStdString(secret.entry.preview), QStringLiteral("AKIAA") + kDots + QStringLiteral("MNOP"));
    QCOMPARE(secret.entry.hash, content_hash("AKIAABCDEFGHIJKLMNOP"));

    // Previews stop at 2000 user-perceived characters.
    QString flags;
    for (int i = 0; i < 2100; ++i) flags += QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const MadeEntry long_text = make_entry(text_capture(flags.toStdString()), "L", 1, "", "");
    QCOMPARE(QString::fromStdString(long_text.entry.preview).size(), 2000 * 4);
    QCOMPARE(new_clip_id().size(), std::size_t(36));
  }
};

QTEST_GUILESS_MAIN(CaptureTest)
#include "capture_test.moc"
