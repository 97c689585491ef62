// The island header's quota meters in the installed island: a Claude quota
// from the usage book and a Codex one from its session file show as a meter
// each; a click opens the Claude quota's inline row with its windows' shares
// and countdowns, a second click closes it. With ZARP_SCREENSHOTS set to a
// folder, the header is saved there in the island's language.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "quick_tree.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {

void host(const char*) {}

// The island speaks the front end's language: the snapshot's locale
// follows LANGUAGE here, so one run shows each language.
std::string snapshotText() {
  const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
  return std::string(R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,)") +
         R"("rounds":0,"focusMs":0,"events":[],"locale":")" + (english ? "en" : "zh-CN") + "\"}";
}

QQuickWindow* island_window() { return zarp::native_island::testing::quick_window_titled("Zarp Island"); }

QQuickItem* control(const QString& name) {
  QQuickWindow* window = island_window();
  return window == nullptr ? nullptr : zarp::native_island::testing::find_item(window->contentItem(), name);
}

QObject* context_object(const char* name) {
  QQmlContext* context = QQmlEngine::contextForObject(island_window()->contentItem()->childItems().value(0));
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

double since2001(const QDateTime& t) { return static_cast<double>(t.toSecsSinceEpoch()) - 978307200.0; }

QStringList texts(QQuickItem* item) {
  QStringList out;
  if (!item || !item->isVisible()) return out;
  const QVariant text = item->property("text");
  if (text.isValid() && item->inherits("QQuickText") && !text.toString().isEmpty()) out << text.toString();
  for (QQuickItem* child : item->childItems()) out << texts(child);
  return out;
}

void save(const QString& name) {
  const QString folder = qEnvironmentVariable("ZARP_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QQuickWindow* window = island_window();
  const QImage image = window->grabWindow();
  QVERIFY(!image.isNull());
  const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
  QVERIFY(image.save(folder + "/" + name + (english ? "" : "-zh") + ".png"));
}

}  // namespace

class QuotaViewTest : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

 private slots:
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two days on which agents worked on the task "t1": 100 and 50 seconds.
    const auto dayOf = [](const QDateTime& t) {
      const QDate d = t.toLocalTime().date();
      return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()).toStdString();
    };
    const auto workedOn = [&](const char* session, double seconds) {
      return Json{
          {"cost", 0},
          {"seconds", seconds},
          {"sessions", Json::array({session})},
          {"summarized", false},
          {"entries",
           {{session, {{"title", "Report"}, {"seconds", seconds}, {"started", since2001(now)}, {"taskId", "t1"}}}}}};
    };
    const Json book{
        {"days", {{dayOf(now), workedOn("s1", 100)}, {dayOf(now.addDays(-1)), workedOn("s0", 50)}}},
        {"lastCost", Json::object()},
        {"claude",
         {{"source", "claude"},
          {"updated", since2001(now.addSecs(-30))},
          {"windows",
           {{{"label", "five_hour"}, {"used", 35}, {"resets", since2001(now.addSecs(3 * 3600 + 20 * 60 + 30))}},
            {{"label", "seven_day"}, {"used", 82}, {"resets", since2001(now.addSecs(4 * 86400 + 5 * 3600 + 30))}}}}}}};
    write(home_.path() + "/.zarp-island/usage-days.json", QByteArray::fromStdString(dump_json(book)));
    const QDate day = now.toLocalTime().date();
    write(
        home_.path() +
            QString::asprintf("/.codex/sessions/%04d/%02d/%02d/rollout.jsonl", day.year(), day.month(), day.day()),
        QByteArray(
            R"({"type":"event_msg","payload":{"rate_limits":{"primary":{"used_percent":12,"window_minutes":300,"resets_in_seconds":7200},"secondary":{"used_percent":55,"window_minutes":10080,"resets_in_seconds":200000}}}})") +
            "\n");
  }

  void the_meters_show_and_the_detail_opens_and_closes() {
    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    QVERIFY(island_window() != nullptr);
    QObject* controller = context_object("controller");
    QObject* usage = context_object("usage");
    QVERIFY(controller != nullptr && usage != nullptr);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QTRY_VERIFY_WITH_TIMEOUT(control("quota-meter-claude") != nullptr && control("quota-meter-claude")->isVisible(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(control("quota-meter-codex") != nullptr, 10000);
    QVERIFY(control("quota-meter-claude")->x() < control("quota-meter-codex")->x());
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    QVERIFY(control("quota-meter-claude")
                ->property("meterData")
                .toMap()
                .value("summary")
                .toString()
                .startsWith(english ? "Claude Code: 5h 65% left，resets in 3h 20m"
                                    : "Claude Code：5 小时剩 65%，3 小时 20 分后重置"));
    QTest::qWait(300);
    save("island-quota-meters");

    QVERIFY(QMetaObject::invokeMethod(usage, "toggle", Q_ARG(QString, "claude")));
    QTRY_VERIFY(control("quota-inline") != nullptr && control("quota-inline")->isVisible());
    QTRY_VERIFY(control("quota-meter-claude") == nullptr || !control("quota-meter-claude")->isVisible());
    const QStringList shown = texts(control("quota-inline"));
    QVERIFY2(shown.contains(english ? "5h" : "5小时"), qPrintable(shown.join("|")));
    QVERIFY2(shown.contains("65%") && shown.contains("18%"), qPrintable(shown.join("|")));
    // The row drops countdowns before anything else; in English the
    // five-hour one still fits beside the leading tabs.
    if (english) QVERIFY2(shown.contains("3h20m") || shown.contains("3h"), qPrintable(shown.join("|")));
    QVERIFY2(!shown.contains(english ? "4d5h" : "4天5时"), qPrintable(shown.join("|")));
    QTest::qWait(300);
    save("island-quota-detail");

    QVERIFY(QMetaObject::invokeMethod(usage, "toggle", Q_ARG(QString, "claude")));
    QTRY_VERIFY(!control("quota-inline")->isVisible());
    QTRY_VERIFY(control("quota-meter-claude") != nullptr && control("quota-meter-claude")->isVisible());
    zarp_island_destroy();
  }

  // The Claude quota is low (its week 82 % used): the closed island shows
  // its two batteries beside the cat, and is wider for them.
  void the_closed_island_shows_the_low_quota() {
    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    QObject* controller = context_object("controller");
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(control("compact-usage") != nullptr && control("compact-usage")->isVisible(), 10000);
    QCOMPARE(control("compact-usage")->property("items").toList().size(), 2);
    QTest::qWait(300);
    save("island-compact-low-quota");
    zarp_island_destroy();
  }

  // With the meters kept behind the agents tab ("cat"), a click on the tab
  // slides them out and a second click on it slides them back.
  void the_agents_tab_slides_the_meters_out_and_back() {
    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    const auto preferences = [](const Json& values) {
      const std::string request = dump_json(Json{{"preferences", values}});
      if (char* answer = zarp_island_preferences(request.c_str())) zarp_island_free_string(answer);
    };
    preferences(Json{{"agentUsageMeters", "cat"}});
    QObject* controller = context_object("controller");
    QObject* model = context_object("island");
    QVERIFY(controller && model);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 1)));
    QTest::qWait(200);
    QVERIFY(control("quota-meter-claude") == nullptr || !control("quota-meter-claude")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 4)));
    QTRY_VERIFY_WITH_TIMEOUT(control("quota-meter-claude") != nullptr && control("quota-meter-claude")->isVisible(),
                             10000);
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 4)));
    QTRY_VERIFY(control("quota-meter-claude") == nullptr || !control("quota-meter-claude")->isVisible());
    preferences(Json{{"agentUsageMeters", "always"}});
    zarp_island_destroy();
  }

  // The map's suggested task counts the agents' recorded time on it.
  void the_suggested_task_counts_the_agents_time() {
    zarp_island_install(&host);
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    const Json task{{"id", "t1"},       {"title", "Write the report"},
                    {"projectId", "p"}, {"project", ""},
                    {"priority", 2},    {"estimate", 30},
                    {"due", ""},        {"done", false},
                    {"today", true},    {"steps", Json::array({"Outline"})},
                    {"notes", ""},      {"focusMs", 0}};
    const Json snapshot{{"revision", 2},
                        {"tasks", Json::array({task})},
                        {"notes", Json::array()},
                        {"ideas", Json::array()},
                        {"enabled", true},
                        {"calendarGranted", false},
                        {"rounds", 0},
                        {"focusMs", 0},
                        {"events", Json::array()},
                        {"locale", english ? "en" : "zh-CN"}};
    zarp_island_update(dump_json(snapshot).c_str());
    QObject* controller = context_object("controller");
    QObject* model = context_object("island");
    QVERIFY(controller && model);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(control("map-suggestion-subtitle") != nullptr, 10000);
    QTRY_VERIFY2(control("map-suggestion-subtitle")
                     ->property("text")
                     .toString()
                     .endsWith(english ? QString(" · AI 2 min") : QString(" · AI 2 分钟")),
                 qPrintable(control("map-suggestion-subtitle")->property("text").toString()));
    zarp_island_destroy();
  }

  // The header's new-session button opens the composer on the agents tab;
  // Start opens a window in the user's tmux server (its own TMUX_TMPDIR
  // here) in the chosen folder, where a stub agent notes what it was given.
  void the_composer_launches_into_a_tmux_window() {
    const QString root = home_.path();
    QDir().mkpath(root + "/bin");
    QDir().mkpath(root + "/tmux");
    QDir().mkpath(root + "/Garden Plan");
    write(root + "/bin/claude", "#!/bin/sh\nprintf '%s|%s\\n' \"$PWD\" \"$*\" >> \"$MARKER\"\n");
    QFile::setPermissions(root + "/bin/claude",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    write(root + "/tmux.conf", "set -g default-command /bin/sh\n");
    qputenv("TMUX_TMPDIR", (root + "/tmux").toUtf8());
    qputenv("MARKER", (root + "/marker").toUtf8());
    qputenv("PATH", (root + "/bin:").toUtf8() + qgetenv("PATH"));
    qunsetenv("TMUX");
    QProcess server;
    server.start("tmux", {"-f", root + "/tmux.conf", "new-session", "-d", "-s", "main"});
    QVERIFY(server.waitForFinished(10000) && server.exitCode() == 0);

    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    QObject* controller = context_object("controller");
    QObject* model = context_object("island");
    QObject* launcher = context_object("launcher");
    QVERIFY(controller && model && launcher);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QVERIFY(QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 4)));
    QTRY_VERIFY(control("header-new-session") != nullptr && control("header-new-session")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(launcher, "toggle"));
    QTRY_VERIFY(control("launch-composer") != nullptr && control("launch-composer")->isVisible());
    QTRY_COMPARE(launcher->property("targetTitle").toString(), QString("tmux"));
    // The folder the composer proposes, then the prompt as typed.
    QVERIFY(QMetaObject::invokeMethod(launcher, "setPrompt", Q_ARG(QString, "water the basil")));
    QObject* view = nullptr;
    Q_UNUSED(view);
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    QCOMPARE(control("launch-start")->property("text").toString(), english ? QString("Start") : QString("开始"));
    QTest::qWait(300);
    save("island-launcher-composer");
    QVERIFY(QMetaObject::invokeMethod(launcher, "launch"));
    QVERIFY(QMetaObject::invokeMethod(launcher, "launch"));  // twice: one window
    // The stub's shell makes the file before it writes the line: wait for
    // a whole line, then long enough for a second window's.
    const auto noted = [&] {
      QFile marker(root + "/marker");
      return marker.open(QIODevice::ReadOnly) ? QString::fromUtf8(marker.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(noted().endsWith('\n'), 15000);
    QTest::qWait(500);
    const QStringList lines = noted().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith("|-- water the basil"), qPrintable(lines[0]));
    QTRY_VERIFY(!launcher->property("open").toBool());
    QProcess::execute("tmux", {"kill-server"});
    zarp_island_destroy();
  }

  // Claude Code signs in with the key `/login` stores (no subscription
  // record): the usage reader, on its worker, finds that in Claude Code's
  // own config file; the header's Claude meter has no batteries and says
  // why, and so does its detail row.
  void an_api_key_says_why_there_is_no_claude_quota() {
    write(home_.path() + "/.claude.json", R"({"primaryApiKey":"sk-ant-api03-key","hasCompletedOnboarding":true})");
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    const QString why =
        english ? "Claude Code signs in with an API key (/login managed key): usage limits belong to a "
                  "Claude subscription, so there are none to show"
                : "Claude Code 用 API 密钥登录（/login managed key）：用量额度只属于 Claude 订阅，这里没有可显示的";
    zarp_island_install(&host);
    zarp_island_update(snapshotText().c_str());
    QObject* controller = context_object("controller");
    QObject* usage = context_object("usage");
    QVERIFY(controller != nullptr && usage != nullptr);
    QVERIFY(QMetaObject::invokeMethod(controller, "bodyClicked"));
    QTRY_VERIFY_WITH_TIMEOUT(control("quota-meter-claude") != nullptr &&
                                 control("quota-meter-claude")->property("meterData").toMap().value("summary") == why,
                             15000);
    const QVariantMap meter = control("quota-meter-claude")->property("meterData").toMap();
    QVERIFY(meter.value("batteries").toList().isEmpty());
    QCOMPARE(meter.value("tip").toString(), why);
    QTest::qWait(300);
    save("island-quota-api-key");
    QVERIFY(QMetaObject::invokeMethod(usage, "toggle", Q_ARG(QString, "claude")));
    QTRY_VERIFY(control("quota-inline") != nullptr && control("quota-inline")->isVisible());
    QTRY_VERIFY2(texts(control("quota-inline")).contains(why), qPrintable(texts(control("quota-inline")).join("|")));
    zarp_island_destroy();
    QFile::remove(home_.path() + "/.claude.json");
  }
};

QTEST_MAIN(QuotaViewTest)
#include "quota_view_test.moc"
