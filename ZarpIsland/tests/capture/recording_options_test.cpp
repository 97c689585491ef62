// The recording options in a temporary settings file: defaults, what each
// stored form reads as, what is written and when; the size fields' reading
// and the video card's duration text.
#include <QtTest>

#include <QTemporaryDir>

#include "capture/recording_options.h"
#include "model/settings_store.h"

using namespace zarp::capture;
using zarp::native_island::SettingsStore;

// One temporary folder serves the whole run, and the settings file in it is removed before each
// test, so no test sees what an earlier one stored.
class RecordingOptionsTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

  // Each call makes a new store, so values are read back through another object than the one the
  // options wrote with.
  SettingsStore store() { return SettingsStore(SettingsStore::default_path()); }

 private slots:
  // Qt Test calls this before each test function and before each row of a table.
  void init() {
    QVERIFY(config_.isValid());
    // This must come before the path is asked for, or the removal below could hit a settings file
    // outside the temporary folder.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QFile::remove(SettingsStore::default_path());
  }

  void defaults() {
    RecordingOptions o;
    QVERIFY(!o.microphone() && !o.systemAudio() && !o.camera() && !o.keys());
    QVERIFY(o.clicks() && o.cursor());
    QCOMPARE(o.fps(), 60);
    QVERIFY(o.width == 0 && o.height == 0 && !o.fullScreen && o.seconds == 0 && !o.recording && !o.notice);
  }

  void storedForms_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("read");  // the option's value: 0/1, or the fps
    QTest::newRow("fps 30") << "captureFPS"
                            << "30" << 30;
    QTest::newRow("fps 60") << "captureFPS"
                            << "60" << 60;
    // A number other than 30 and 60 falls back to 60, just as text does.
    QTest::newRow("fps 24") << "captureFPS"
                            << "24" << 60;
    QTest::newRow("fps text") << "captureFPS"
                              << "thirty" << 60;
    // An unreadable Boolean gives the option's own default. Clicks are on by default, so this row
    // tells falling back apart from reading NO as false, which the microphone's row cannot do.
    QTest::newRow("clicks \"NO\" is no Boolean") << "captureClicks"
                                                 << "NO" << 1;
    QTest::newRow("clicks false") << "captureClicks"
                                  << "false" << 0;
    QTest::newRow("cursor 0") << "captureCursor"
                              << "0" << 0;
    QTest::newRow("cursor a date") << "captureCursor"
                                   << "2025-03-03" << 1;
    QTest::newRow("mic true") << "captureMic"
                              << "true" << 1;
    QTest::newRow("mic \"NO\"") << "captureMic"
                                << "NO" << 0;
    QTest::newRow("keys 1") << "captureKeys"
                            << "1" << 1;
  }
  void storedForms() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, read);
    // The value is stored before the options are made, so it is there whenever they read it.
    store().write(key.toStdString(), stored.toStdString());
    RecordingOptions o;
    // Any key not named here is read as the keys option, so a row for another option needs its own
    // branch.
    const int got = key == "captureFPS"      ? o.fps()
                    : key == "captureClicks" ? int(o.clicks())
                    : key == "captureCursor" ? int(o.cursor())
                    : key == "captureMic"    ? int(o.microphone())
                                             : int(o.keys());
    QCOMPARE(got, read);
  }

  void writesOnAssignment() {
    {
      RecordingOptions o;
      o.setCamera(true);
      // The options object is still alive here, so the setter itself has written the value and not
      // the end of the object.
      QCOMPARE(store().read("captureCamera"), std::optional<std::string>("true"));
      o.setFps(30);
      QCOMPARE(store().read("captureFPS"), std::optional<std::string>("30"));
      o.width = 800;
      o.seconds = 12;
      o.setCamera(true);  // the same value is written again
    }
    // Width and seconds are plain members of one object: nothing is stored for them, and the next
    // object starts at zero again.
    QVERIFY(!store().read("width"));
    RecordingOptions next;
    QVERIFY(next.camera());
    QCOMPARE(next.fps(), 30);
    QCOMPARE(next.width, 0);
    next.setCamera(false);
    // Switching off stores the word false and does not remove the entry.
    QCOMPARE(store().read("captureCamera"), std::optional<std::string>("false"));
  }

  void sizeFields_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qlonglong>("value");  // -1: refused
    QTest::newRow("grouping comma") << "1,920" << 1920LL;
    QTest::newRow("grouping blank") << "1 080" << 1080LL;
    // As the minus is dropped, no accepted text reads as negative, which leaves -1 free to mark
    // refusal in this table.
    QTest::newRow("minus dropped") << "-300" << 300LL;
    QTest::newRow("point dropped") << "1.5" << 15LL;
    QTest::newRow("letters") << "abc" << -1LL;
    QTest::newRow("empty") << "" << -1LL;
    // This is beyond the largest signed 64-bit number, which the next row shows is still accepted.
    QTest::newRow("twenty digits") << "12345678901234567890" << -1LL;
    QTest::newRow("nineteen digits") << "9223372036854775807" << 9223372036854775807LL;
    // Were this digit dropped like a letter, the rest would read as 0; the whole text is refused
    // instead.
    QTest::newRow("Arabic-Indic three stays and fails") << QString::fromUtf8("٣00") << -1LL;
    QTest::newRow("leading zero") << "0100" << 100LL;
  }
  void sizeFields() {
    QFETCH(QString, typed);
    QFETCH(qlonglong, value);
    const auto got = parse_size_field(typed);
    if (value < 0) QVERIFY(!got);
    else QCOMPARE(*got, value);
  }

  void durations() {
    QCOMPARE(video_duration_text(7.2), QStringLiteral("7s"));
    QCOMPARE(video_duration_text(59.4), QStringLiteral("59s"));
    // Rounding comes before the choice of form: 59.6 becomes 60 and so moves to minutes, while
    // 59.4 stays in seconds.
    QCOMPARE(video_duration_text(59.6), QStringLiteral("1:00"));
    // 3725 is 3600 + 2 × 60 + 5; minutes and seconds get two digits after the hour.
    QCOMPARE(video_duration_text(3725), QStringLiteral("1:02:05"));
    // A negative length is shown as zero.
    QCOMPARE(video_duration_text(-3), QStringLiteral("0s"));
  }
};

QTEST_MAIN(RecordingOptionsTest)
#include "recording_options_test.moc"
