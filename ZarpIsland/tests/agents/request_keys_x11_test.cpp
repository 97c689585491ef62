// A permission request in the installed island on a real X server: the
// hook's envelope goes through the real socket, its card shows on the
// agents tab with every button inside the island's body, and stays so
// after the sessions change around it (the body once fell back to an
// estimate without the card and cut its buttons off). With the keyboard
// on a real xterm, Control-Y answers the card without a click while the
// letters typed still reach the terminal; once the card is gone Control-Y
// is the terminal's again. The header's clean-up button asks before it
// removes anything. With ZARP_SCREENSHOT_DIR set, the card is saved.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "../island_tab.h"
#include "hub_client.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;
using namespace zarp::native_island::testing;

namespace {

void host(const char*) {}

std::string snapshotText() {
  return R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,)"
         R"("rounds":0,"focusMs":0,"events":[],"locale":"en"})";
}

QObject* contextObject(const char* name) {
  QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

std::string envelope(const char* mode, const char* event, const char* session, Json fields = Json::object()) {
  Json payload{{"hook_event_name", event}, {"session_id", session}, {"cwd", "/work/garden"}};
  payload.update(fields);
  return dump_json(Json{{"v", 2}, {"source", "claude"}, {"mode", mode}, {"payload", payload}}) + "\n";
}

// Whether `name`'s centre lies inside the island's body as drawn.
bool insideBody(const QString& name) {
  QQuickItem* item = control(name);
  QQuickItem* body = control("island-body");
  if (!item || !body || !item->isVisible()) return false;
  const QPointF centre = item->mapToItem(body, QPointF(item->width() / 2, item->height() / 2));
  return centre.x() > 0 && centre.y() > 0 && centre.x() < body->width() && centre.y() < body->height();
}

// A request held open by its hook until the island answers it.
class HeldRequest {
 public:
  HeldRequest(const QString& socket, const std::string& text) {
    worker_ = std::thread([this, socket, text] {
      native_island::HookClient client(socket);
      if (!client.connected() || !client.send(text)) {
        done_ = true;
        return;
      }
      std::string answer;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (answer.empty() && std::chrono::steady_clock::now() < end) answer = client.readAll();
      answer_ = answer;
      done_ = true;
    });
  }
  ~HeldRequest() { worker_.join(); }
  bool done() const { return done_; }
  std::string answer() const { return done_ ? answer_ : std::string(); }

 private:
  std::thread worker_;
  std::atomic<bool> done_{false};
  std::string answer_;
};

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void xdotool(const QStringList& args) { QCOMPARE(QProcess::execute("xdotool", args), 0); }

void save(const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QTest::qWait(300);
  QVERIFY(island_window()->grabWindow().save(folder + "/" + name + ".png"));
}

}  // namespace

class RequestKeysX11Test : public QObject {
  Q_OBJECT
  QTemporaryDir home_;
  QProcess xterm_;

 private slots:
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    QDir().mkpath(home_.path() + "/.claude");
  }

  void cleanupTestCase() {
    if (xterm_.state() != QProcess::NotRunning) {
      xterm_.kill();
      xterm_.waitForFinished(5000);
    }
  }

  void the_card_fits_and_answers_its_keys_from_another_window() {
    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    OpenIsland island;
    open_on_tab(4, "agent-panel", island);
    QObject* agents = contextObject("agents");
    QVERIFY(agents != nullptr);
    QVERIFY(QMetaObject::invokeMethod(agents, "connectAgents"));
    const QString socket = home_.path() + "/.zarp-island/agents.sock";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);

    // A session in the list, then its permission request.
    {
      native_island::HookClient prompt(socket);
      QVERIFY(prompt.connected());
      QVERIFY(prompt.send(envelope("send", "UserPromptSubmit", "garden", {{"prompt", "Water the basil"}})));
    }
    QTRY_VERIFY_WITH_TIMEOUT(control("agent-row-garden") != nullptr, 15000);
    HeldRequest request(socket, envelope("wait", "PermissionRequest", "garden",
                                         {{"tool_name", "Bash"},
                                          {"tool_input", {{"command", "npm run water"}, {"description", "Water"}}}}));
    QTRY_VERIFY_WITH_TIMEOUT(control("agent-action-allow") != nullptr && control("agent-action-allow")->isVisible(),
                             15000);
    for (const char* button : {"agent-action-allow", "agent-action-deny"})
      QTRY_VERIFY2_WITH_TIMEOUT(insideBody(button), button, 10000);
    save("island-permission-card-fits");

    // Other sessions come and go; the card's buttons stay inside.
    for (int i = 0; i < 3; ++i) {
      native_island::HookClient other(socket);
      QVERIFY(other.send(envelope("send", "UserPromptSubmit", ("other-" + std::to_string(i)).c_str(),
                                  {{"prompt", "Something else"}})));
    }
    QTest::qWait(2000);  // what fell back to an estimate did so by now
    for (const char* button : {"agent-action-allow", "agent-action-deny"}) QVERIFY2(insideBody(button), button);

    // The keyboard goes to a real terminal, which writes what it reads.
    const QString typed = home_.path() + "/typed.txt";
    xterm_.start("xterm", {"-title", "typing-here", "-e", "sh", "-c", "stty raw -echo; cat > '" + typed + "'"});
    QVERIFY(xterm_.waitForStarted(10000));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QProcess search;
          search.start("xdotool", {"search", "--name", "typing-here"});
          search.waitForFinished(5000);
          window = QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
          return !window.isEmpty();
        }(),
        20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(typed), 20000);
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(!island_window()->isActive());

    // Letters reach the terminal while the card is up; Control-Y the card.
    xdotool({"type", "--delay", "30", "abc"});
    QTRY_VERIFY_WITH_TIMEOUT(readText(typed) == "abc", 10000);
    xdotool({"key", "ctrl+y"});
    QTRY_VERIFY_WITH_TIMEOUT(request.done(), 20000);
    QVERIFY2(QString::fromStdString(request.answer()).contains(R"("behavior":"allow")"), request.answer().c_str());
    QTRY_VERIFY_WITH_TIMEOUT(control("agent-action-allow") == nullptr || !control("agent-action-allow")->isVisible(),
                             10000);
    QCOMPARE(readText(typed), QString("abc"));
    // With the card gone the key is the terminal's again (a raw ^Y).
    xdotool({"key", "ctrl+y"});
    QTRY_VERIFY_WITH_TIMEOUT(readText(typed) == QString("abc") + QChar(0x19), 10000);

    // The header's clean-up button asks first; nothing is stale here.
    QString asked;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      box->buttons().value(0)->click();
      answer.stop();
    });
    answer.start();
    QVERIFY(control("header-clean-up") && control("header-clean-up")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(island.controller, "cleanUpAgentSessions"));
    QTRY_COMPARE_WITH_TIMEOUT(asked, QString("No sessions to clean up"), 15000);
    QVERIFY(control("agent-row-garden") != nullptr);
    zarp_island_destroy();
  }
};

QTEST_MAIN(RequestKeysX11Test)
#include "request_keys_x11_test.moc"
