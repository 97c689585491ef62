// SIGKILL right in a burst of copies: the history file that the next start
// reads is always whole and holds at least what was on disk before the kill,
// and a steady burst reaches the disk again and again (a save that every
// new copy pushed back would write nothing until the burst ended). How soon
// after a copy it is on disk depends on the disk and the machine's load, so
// the test follows the file itself rather than the clock.
#include <QtTest>

#include <csignal>

#include "clipboard/clip_records.h"
#include "zarp/base/fs.h"
#include "zarp/checkout/paths.h"

using namespace zarp::clip;

namespace {

// The entries in the history file; nothing while there is no file yet. A
// file that is there but does not decode fails the test.
std::optional<std::size_t> saved_entries(const std::string& dir) {
  auto text = zarp::read_file(dir + "/history.json", 1 << 24);
  if (!text.ok()) return std::nullopt;
  auto history = decode_history(text.value());
  if (!history.ok()) {
    QTest::qFail(qPrintable(QStringLiteral("torn history: %1").arg(QString::fromStdString(history.error()))), __FILE__,
                 __LINE__);
    return std::nullopt;
  }
  return history->size();
}

}  // namespace

class CrashTest : public QObject {
  Q_OBJECT
 private slots:
  void aKilledBurstLeavesAWholeHistoryWithWhatWasSaved() {
    for (int kill_after_ms : {1500, 2250, 3100}) {
      QTemporaryDir temp;
      const std::string dir = temp.filePath("h").toStdString();
      QProcess writer;
      writer.start(QString::fromStdString(zarp::checkout::build_path(CRASH_WRITER).string()),
                   {QString::fromStdString(dir)});
      QVERIFY(writer.waitForStarted());
      QElapsedTimer clock;
      clock.start();
      qint64 first_copy = -1;
      int copies = 0;
      std::size_t saved = 0;  // the most the file has held so far
      int saves_seen = 0;     // how often it was seen to grow
      QByteArray pending;
      // Killed once the burst has run its time and has been seen on disk
      // twice; the burst's time counts from its first copy, as a loaded
      // machine may take a while to start the writer.
      auto burst_time = [&] { return first_copy < 0 ? 0 : clock.elapsed() - first_copy; };
      while ((burst_time() < kill_after_ms || saves_seen < 2) && clock.elapsed() < 60000) {
        writer.waitForReadyRead(20);
        pending += writer.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
          if (first_copy < 0) first_copy = clock.elapsed();
          copies = pending.left(end).toInt();
          pending.remove(0, end + 1);
        }
        const auto now_saved = saved_entries(dir);
        if (QTest::currentTestFailed()) return;
        if (now_saved && *now_saved > saved) {
          saved = *now_saved;
          ++saves_seen;
        }
      }
      ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
      QVERIFY(writer.waitForFinished(5000));
      pending += writer.readAllStandardOutput();  // copies announced before the kill, not read yet
      if (const qsizetype end = pending.lastIndexOf('\n'); end >= 0) {
        const qsizetype start = pending.lastIndexOf('\n', end - 1) + 1;
        copies = pending.mid(start, end - start).toInt();
      }
      QVERIFY2(saves_seen >= 2,
               qPrintable(QStringLiteral("%1 saves seen in a burst of %2 copies").arg(saves_seen).arg(copies)));
      const auto after = saved_entries(dir);
      if (QTest::currentTestFailed()) return;
      QVERIFY(after.has_value());
      QVERIFY2(*after >= saved,
               qPrintable(QStringLiteral("%1 after the kill, %2 saved before").arg(*after).arg(saved)));
      QVERIFY(static_cast<int>(*after) <= copies);
    }
  }
};

QTEST_GUILESS_MAIN(CrashTest)
#include "crash_test.moc"
