// SIGKILL right in a burst of copies: the history file that the next start
// reads is always whole, and it lacks at most the last second of copies.
#include <QtTest>

#include <csignal>

#include "clipboard/clip_records.h"
#include "zarp/base/fs.h"
#include "zarp/checkout/paths.h"

using namespace zarp::clip;

class CrashTest : public QObject {
  Q_OBJECT
 private slots:
  void aKilledBurstLeavesAWholeHistoryLessAtMostItsLastSecond() {
    for (int kill_after_ms : {1500, 2250, 3100}) {
      QTemporaryDir temp;
      const std::string dir = temp.filePath("h").toStdString();
      QProcess writer;
      writer.start(QString::fromStdString(zarp::checkout::build_path(CRASH_WRITER).string()),
                   {QString::fromStdString(dir)});
      QVERIFY(writer.waitForStarted());
      QElapsedTimer clock;
      clock.start();
      std::vector<std::pair<qint64, int>> announced;  // (ms, copies so far)
      QByteArray pending;
      // The burst's time counts from its first copy: a loaded machine may
      // take a while to start the writer.
      auto burst_time = [&] { return announced.empty() ? 0 : clock.elapsed() - announced.front().first; };
      while (burst_time() < kill_after_ms && clock.elapsed() < 30000) {
        writer.waitForReadyRead(20);
        pending += writer.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
          announced.emplace_back(clock.elapsed(), pending.left(end).toInt());
          pending.remove(0, end + 1);
        }
      }
      ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
      QVERIFY(writer.waitForFinished(5000));
      const qint64 killed_at = clock.elapsed();
      // What was announced more than a second (and a margin for the disk)
      // before the kill must be in the file.
      int due = 0;
      for (const auto& [at, copies] : announced)
        if (at < killed_at - 1400) due = copies;
      auto text = zarp::read_file(dir + "/history.json", 1 << 24);
      QVERIFY2(text.ok(), text.ok() ? "" : text.error().c_str());
      auto history = decode_history(text.value());
      QVERIFY2(history.ok(), history.ok() ? "" : history.error().c_str());
      QVERIFY2(static_cast<int>(history->size()) >= due,
               qPrintable(QStringLiteral("%1 saved, %2 due").arg(history->size()).arg(due)));
      QVERIFY(due > 0);
    }
  }
};

QTEST_GUILESS_MAIN(CrashTest)
#include "crash_test.moc"
