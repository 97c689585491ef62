// The agents' feature commands through the installed island's preferences
// export, as the front end sends them: "summary-now" hands the day's digest
// to the core as an "agent-log" background request; "open-sounds" makes the
// sound folder with its README and opens it with xdg-open (a recording one
// first on PATH, as a test has no desktop to open it on).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {

// Guards sent, which recordingHost appends to and sentWith reads, so the host may be called from a
// thread other than the test's.
std::mutex sentLock;
std::vector<Json> sent;
// Parses the message during the call and keeps the parsed value, never the pointer. Text that is
// not JSON is dropped, so a test sees it only as a message that never came.
void recordingHost(const char* message) {
  auto parsed = parse_json(message);
  if (!parsed) return;
  std::lock_guard lock(sentLock);
  sent.push_back(parsed.value());
}

// Returns copies made under the lock, so a caller can go on reading them while new messages
// arrive. Messages that are not objects are passed over before their "action" is read.
std::vector<Json> sentWith(const char* action) {
  std::lock_guard lock(sentLock);
  std::vector<Json> out;
  for (const Json& m : sent)
    if (m.is_object() && m.value("action", "") == action) out.push_back(m);
  return out;
}

// Creates the parent folders first. A failed QVERIFY here records the failure but returns only
// from this helper; the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  out.close();
  if (mode) QVERIFY(out.setPermissions(mode));
}

// The answer string goes back through zarp_island_free_string; a null answer has nothing to free.
void command(const char* name) {
  const std::string request = dump_json(Json{{"command", name}});
  if (char* answer = zarp_island_preferences(request.c_str())) zarp_island_free_string(answer);
}

}  // namespace

class FeatureCommandsTest : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

 private slots:
  // Runs once before the tests, so the environment and the files are in place when the island is
  // installed.
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    qputenv("LANGUAGE", "en");
    // Today's book: one session of ten minutes.
    const QDateTime now = QDateTime::currentDateTime();
    // Ten minutes ago, to agree with the 600 seconds stated for the session.
    const double started = static_cast<double>(now.addSecs(-600).toSecsSinceEpoch()) - 978307200.0;
    const QString key = now.date().toString("yyyy-MM-dd");
    const Json book{{"days",
                     {{key.toStdString(),
                       {{"cost", 1.5},
                        {"seconds", 600},
                        {"sessions", Json::array({"s1"})},
                        {"summarized", false},
                        {"entries",
                         {{"s1",
                           {{"title", "Parser work"},
                            {"seconds", 600},
                            {"started", started},
                            {"lastMessage", "Split the lexer. Then the tests."}}}}}}}}},
                    {"lastCost", Json::object()}};
    writeFile(home_.path() + "/.zarp-island/usage-days.json", QByteArray::fromStdString(dump_json(book)));
    // Appends its first argument as a line to opened.txt, so a second opening would add a line and
    // break the comparison with one path.
    writeFile(home_.path() + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened.txt\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (home_.path() + "/bin:" + qEnvironmentVariable("PATH")).toUtf8());
  }

  void the_commands_run_in_the_island() {
    zarp_island_install(&recordingHost);
    // Revision 3 here is the number the background request has to carry back below.
    zarp_island_update(
        R"({"revision":3,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,)"
        R"("focusMs":0,"events":[],"locale":"en"})");
    command("summary-now");
    // Waits with events running, as the request need not be there when command returns. front()
    // below relies on this wait having succeeded.
    QTRY_VERIFY_WITH_TIMEOUT(!sentWith("agent-log").empty(), 10000);
    const Json log = sentWith("agent-log").front();
    QVERIFY(QString::fromStdString(log.value("mode", "")).startsWith("summary-"));
    QCOMPARE(log.value("text", ""), std::string("What the AI worked on today:"));
    // From the book: 600 s become 10 min, only the first sentence of the last message is kept, and
    // the cost 1.5 prints as $1.50.
    QCOMPARE(log.value("detail", ""),
             std::string("Parser work (10 min); Split the lexer.\n1 sessions · 10 min · $1.50"));
    QCOMPARE(log.value("revision", 0), 3);
    QVERIFY(!log.value("requestId", "").empty());

    command("open-sounds");
    const QString folder = home_.path() + "/.zarp-island/sounds";
    QTRY_VERIFY(QFile::exists(folder + "/README.txt"));
    QFile readme(folder + "/README.txt");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readAll().startsWith("Put sound files here, named after the event"));
    // The stand-in opener makes its file before it writes the folder there.
    const auto opened = [this] {
      QFile file(home_.path() + "/opened.txt");
      return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(opened(), folder.toUtf8(), 10000);
    // Torn down within the test, while the temporary home and the application still exist.
    zarp_island_destroy();
  }
};

QTEST_MAIN(FeatureCommandsTest)
#include "feature_commands_test.moc"
