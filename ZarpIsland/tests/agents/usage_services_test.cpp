// The agent services' quota work over a real HTTPS fake of the usage
// endpoint: the fetch gate and its back-off, a redirect and a refused token
// that send nothing on, the alerts once per period, the status-line intake
// and the book's delayed save.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include "agents/hub/agent_sessions_model.h"
#include "agents/panel/row_texts.h"
#include "agents/services/agent_alerts.h"
#include "agents/services/agent_services.h"
#include "agents/services/daily_summary.h"
#include "agents/usage/usage_texts.h"
#include "agents_test_support.h"
#include "fake_http_server.h"
#include "recording_island.h"
#include "shared/ages.h"
#include "shared/language.h"
#include "zarp/keychain/fake_keychain.h"
#include "zarp/net/net_settings.h"

namespace zarp::native_island {
namespace {

using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

void ensureApp() {
  static int argc = 1;
  static char name[] = "usage_services_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void writeServiceFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

class UsageServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    certs = net::testing::make_test_certificates(std::filesystem::path(certDir.path().toStdString()));
    net::NetSettings settings = net::build_net_settings();
    settings.transport.ca_file = certs.ca_file.string();
    settings.transport.proxy = "";
    scoped = std::make_unique<net::ScopedNetSettings>(settings);
    island.flags["agentUsage"] = true;
    island.flags["agentUsageSignIn"] = true;
    server = std::make_unique<FakeHttpServer>([this](const FakeRequest&) { return reply; }, &certs);
    writeServiceFile(home.path() + "/.claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"secret-token"}})");
    services = std::make_unique<AgentServices>(home.path(), island, nullptr);
    services->now = [this] { return clock; };
    services->claudeSource.origin = QString::fromStdString(server->url(""));
    services->claudeSource.keychain = keychain::fake_keychain(std::make_shared<keychain::FakeKeychainState>());
    services->claudeSource.configDirectory.reset();
    // Not this test run's own: an ANTHROPIC_API_KEY there means an API key.
    services->claudeSource.environment.clear();
    services->claudeSource.findClaude = [](const QString&) { return std::nullopt; };
    services->claudeSource.now = [this] { return clock; };
  }

  void settle() {
    QElapsedTimer t;
    t.start();
    do {
      services->workers().waitForDone();
      QCoreApplication::processEvents();
    } while (services->claudeUsageBusy() && t.elapsed() < 20000);
  }

  QTemporaryDir home, certDir;
  net::testing::TestCertificates certs;
  std::unique_ptr<net::ScopedNetSettings> scoped;
  RecordingIsland island;
  FakeResponse reply{
      200,
      {{"Content-Type", "application/json"}},
      R"({"five_hour":{"utilization":20,"resets_at":"2030-01-01T00:00:00Z"},"seven_day":{"utilization":50}})"};
  std::unique_ptr<FakeHttpServer> server;
  std::unique_ptr<AgentServices> services;
  QDateTime clock = at(0);
};

TEST_F(UsageServicesTest, FetchSendsTheTokenAndPublishesTheQuota) {
  services->refreshClaudeUsage(false, clock);
  settle();
  ASSERT_EQ(server->requests().size(), 1u);
  const FakeRequest request = server->requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/oauth/usage");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(request.header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(request.header("Accept"), "application/json");
  ASSERT_TRUE(services->usage().claude);
  EXPECT_EQ(services->usage().claude->windows.size(), 2);
  EXPECT_EQ(services->book().claude, services->usage().claude);
  EXPECT_TRUE(services->bookSavePending());
}

// Claude Code on an API key (here the key `/login` stores in its config
// file, beside no subscription record): nothing is asked of the usage
// service, and the header's Claude meter, which has no windows, says why in
// both languages; a subscription sign-in afterwards brings the windows back.
TEST_F(UsageServicesTest, AnApiKeyShowsWhyThereAreNoLimits) {
  QFile::remove(home.path() + "/.claude/.credentials.json");
  writeServiceFile(home.path() + "/.claude.json",
                   R"({"primaryApiKey":"sk-ant-api03-key","hasCompletedOnboarding":true})");
  services->refreshClaudeUsage(false, clock);
  settle();
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(services->usage().claudeApiKey, QString("/login managed key"));
  // The header's meters: Claude's, without windows.
  island.texts["agentUsageMeters"] = "always";
  const QList<AgentQuota> meters = services->visibleMeterQuotas(false);
  ASSERT_EQ(meters.size(), 1);
  EXPECT_EQ(meters[0].source, "claude");
  EXPECT_TRUE(meters[0].windows.isEmpty());
  EXPECT_EQ(claudeApiKeyText("/login managed key", true),
            "Claude Code signs in with an API key (/login managed key): usage limits belong to a Claude "
            "subscription, so there are none to show");
  EXPECT_TRUE(claudeApiKeyText("/login managed key", false).contains("API 密钥"));

  // A subscription sign-in afterwards: asked for again, the windows back.
  writeServiceFile(home.path() + "/.claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"secret-token"}})");
  services->refreshClaudeUsage(true, clock.addSecs(60));
  settle();
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_FALSE(services->usage().claudeApiKey);
  ASSERT_EQ(services->visibleMeterQuotas(false).size(), 1);
  EXPECT_EQ(services->visibleMeterQuotas(false)[0].windows.size(), 2);
}

TEST_F(UsageServicesTest, GateSpacingAndBackOff) {
  services->refreshClaudeUsage(false, clock);
  settle();
  services->refreshClaudeUsage(true, clock.addSecs(59));
  services->refreshClaudeUsage(false, clock.addSecs(299));
  settle();
  EXPECT_EQ(server->requests().size(), 1u);
  services->refreshClaudeUsage(true, clock.addSecs(60));
  settle();
  EXPECT_EQ(server->requests().size(), 2u);

  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    double blocked;  // seconds from the reply; 0: nothing blocked
  };
  const std::vector<Case> cases = {{401, {}, 1800},
                                   {403, {}, 1800},
                                   {429, {{"Retry-After", "120"}}, 300},
                                   {429, {{"Retry-After", "900"}}, 900},
                                   {429, {}, 600},
                                   {500, {}, 0},
                                   // Numbers past any real pause (strtod reads them as infinity) wait
                                   // the longest pause, not an undefined cast.
                                   {429, {{"Retry-After", "inf"}}, 1800},
                                   {429, {{"Retry-After", "1e400"}}, 1800},
                                   {429, {{"Retry-After", "86400"}}, 1800}};
  for (const Case& c : cases) {
    clock = clock.addSecs(4000);
    reply = FakeResponse{c.status, c.headers, "{}"};
    services->refreshClaudeUsage(false, clock);
    settle();
    if (c.blocked > 0)
      EXPECT_EQ(services->claudeUsageBlocked, clock.addSecs(static_cast<qint64>(c.blocked))) << c.status;
    else EXPECT_LT(services->claudeUsageBlocked, clock) << c.status;
  }
  // Blocked even when forced.
  clock = clock.addSecs(4000);
  reply = FakeResponse{401, {}, "{}"};
  services->refreshClaudeUsage(false, clock);
  settle();
  const size_t before = server->requests().size();
  services->refreshClaudeUsage(true, clock.addSecs(1799));
  settle();
  EXPECT_EQ(server->requests().size(), before);

  island.flags["agentUsageSignIn"] = false;
  services->refreshClaudeUsage(true, clock.addSecs(100000));
  settle();
  EXPECT_EQ(server->requests().size(), before);
}

TEST_F(UsageServicesTest, RedirectIsAFailureAndTheTokenGoesNowhereElse) {
  FakeHttpServer elsewhere([](const FakeRequest&) { return FakeResponse{200, {}, "{}"}; }, &certs);
  reply = FakeResponse{302, {{"Location", elsewhere.url("/steal")}}, ""};
  services->refreshClaudeUsage(false, clock);
  settle();
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_FALSE(services->usage().claude);
}

TEST_F(UsageServicesTest, RefusedOrMissingTokenSendsNothing) {
  writeServiceFile(home.path() + "/.claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"tok\n"}})");
  services->refreshClaudeUsage(false, clock);
  settle();
  EXPECT_TRUE(server->requests().empty());
  services->claudeSource.origin.clear();
  writeServiceFile(home.path() + "/.claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"tok"}})");
  services->refreshClaudeUsage(false, clock.addSecs(400));
  settle();
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(UsageServicesTest, ExpiredRecordRenewsOncePerHalfHour) {
  const std::string expired = R"({"claudeAiOauth":{"accessToken":"tok","expiresAt":1000}})";
  writeServiceFile(home.path() + "/.claude/.credentials.json", QByteArray::fromStdString(expired));
  int runs = 0;
  services->claudeSource.findClaude = [&](const QString&) {
    ++runs;
    return std::optional<QString>("/bin/false");
  };
  services->refreshClaudeUsage(false, clock);
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(services->claudeLoginRenewed, clock);
  EXPECT_TRUE(server->requests().empty());
  services->refreshClaudeUsage(false, clock.addSecs(400));
  settle();
  EXPECT_EQ(runs, 1);
}

TEST_F(UsageServicesTest, AlertsOncePerWindowPeriod) {
  auto quota = [](double used, qint64 reset) {
    return AgentQuota{"claude", {{"five_hour", used, fromUnixSeconds(static_cast<double>(reset))}}, at(0)};
  };
  services->applyClaudeQuota(quota(89.99, 100));
  EXPECT_TRUE(island.sent.empty());
  services->applyClaudeQuota(quota(91, 100));
  services->applyClaudeQuota(quota(95, 100));
  ASSERT_EQ(island.sent.size(), 1u);
  EXPECT_TRUE(services->quotaAlerts().contains("claude-five_hour-100"));
  const Json& sent = island.sent[0];
  EXPECT_EQ(sent["action"], "agent-notify");
  EXPECT_EQ(sent["session"], "");
  const bool english = islandEnglish();
  EXPECT_EQ(sent["title"], english ? "Usage limit almost reached" : "额度快用完了");
  EXPECT_EQ(sent["body"], english ? "Claude Code has used 91% of its 5h limit" : "Claude Code 5 小时额度已用 91%");
  services->applyClaudeQuota(quota(90, 200));  // a new period
  EXPECT_EQ(island.sent.size(), 2u);
  services->applyClaudeQuota(quota(90, 200));  // same windows: no check at all
  EXPECT_EQ(island.sent.size(), 2u);

  island.flags["agentNotify"] = false;
  services->applyCodexQuota(AgentQuota{"codex", {{"m:300", 95, std::nullopt}, {"m:10080", 92, std::nullopt}}, at(0)});
  EXPECT_EQ(island.sent.size(), 2u);
  EXPECT_TRUE(services->quotaAlerts().contains("codex-m:300-0"));
  EXPECT_TRUE(services->quotaAlerts().contains("codex-m:10080-0"));
}

TEST_F(UsageServicesTest, StatusLineIntakeAndTheDelayedSave) {
  AgentSessionsModel sessions(home.path(), island, nullptr);
  AgentServices withSessions(home.path(), island, &sessions);
  withSessions.now = [this] { return clock; };
  AgentSession session = sessionOf("s1", AgentStatus::working, at(0));
  sessions.setAgents({{"s1", session}});
  auto envelope = [](double cost) {
    return Json{{"v", 2},
                {"mode", "statusline"},
                {"payload",
                 {{"session_id", "s1"},
                  {"cost", {{"total_cost_usd", cost}}},
                  {"context_window", {{"used_percentage", 42}}},
                  {"model", {{"id", " opus "}}},
                  {"rate_limits", {{"five_hour", {{"used_percentage", 10}}}}}}}};
  };
  withSessions.handleStatusLine(envelope(1.20));
  withSessions.handleStatusLine(envelope(0.50));
  const AgentSession& got = sessions.agents().at("s1");
  EXPECT_EQ(got.costUSD, 0.50);
  EXPECT_EQ(got.contextPercent, 42);
  EXPECT_EQ(got.model, QString("opus"));
  EXPECT_EQ(withSessions.book().days.value(dayKey(clock)).cost, 0);
  ASSERT_TRUE(withSessions.usage().claude);
  // A payload for an unknown session still brings its quota.
  Json unknown = envelope(3);
  unknown["payload"]["session_id"] = "nobody";
  unknown["payload"]["rate_limits"]["five_hour"]["used_percentage"] = 20;
  withSessions.handleStatusLine(unknown);
  EXPECT_EQ(withSessions.usage().claude->windows[0].used, 20);

  const QString file = withSessions.bookPath();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(withSessions.bookSavePending());
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(file) && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(t.elapsed(), 1900);
  ASSERT_TRUE(QFile::exists(file));
  // A change followed by the stop writes at once.
  QFile::remove(file);
  withSessions.applyClaudeQuota(AgentQuota{"claude", {{"five_hour", 33, std::nullopt}}, clock});
  withSessions.stop();
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(loadUsageBook(file, clock).book.claude->windows[0].used, 33);
}

TEST_F(UsageServicesTest, StartPublishesTheBooksQuotaAndAFirstEqualReadingRaisesNothing) {
  AgentUsageBook book;
  book.claude = AgentQuota{"claude", {{"five_hour", 95, std::nullopt}}, at(-10)};
  saveUsageBook(book, usageBookPath(home.path()));
  reply = FakeResponse{200, {}, R"({"five_hour":{"utilization":95}})"};
  services->start();
  ASSERT_TRUE(services->usage().claude);
  settle();
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(island.sent.empty());
  services->stop();
}

Json hookEnvelope(const char* event, const char* id) {
  return Json{
      {"v", 2},
      {"source", "claude"},
      {"mode", "send"},
      {"payload", {{"hook_event_name", event}, {"session_id", id}, {"cwd", "/work/proj"}, {"prompt", "Tidy up"}}}};
}

// Hook events through the sessions' model into the services: the work
// spans, the book's seconds and the calendar's "agent-log" requests.
class SpansTest : public UsageServicesTest {
 protected:
  void SetUp() override {
    UsageServicesTest::SetUp();
    island.flags["agentCalendar"] = true;
    island.flags["enabled"] = true;
    sessions = std::make_unique<AgentSessionsModel>(home.path(), island, nullptr);
    sessions->now = [this] { return clock; };
    sessions->terminalProbe = [](const QString&) { return true; };
    spans = std::make_unique<AgentServices>(home.path(), island, sessions.get());
    spans->now = [this] { return clock; };
    spans->refreshKeepAwake = [this] { ++keepAwakeRefreshes; };
    sessions->routeHookEvent = [this](const QString& event, const std::optional<AgentSession>& before,
                                      const AgentSession& after) { spans->routeHookEvent(event, before, after); };
  }
  void event(const char* name, double atSeconds) {
    clock = at(atSeconds);
    sessions->handleHookEvent(hookEnvelope(name, "s1"));
  }
  double bookSeconds() const { return spans->book().days.value(dayKey(clock)).seconds; }

  std::unique_ptr<AgentSessionsModel> sessions;
  std::unique_ptr<AgentServices> spans;
  int keepAwakeRefreshes = 0;
};

TEST_F(SpansTest, SpansAtTheThresholdAndTheirBlock) {
  event("UserPromptSubmit", 0);
  EXPECT_EQ(sessions->agents().at("s1").spanStart, at(0));
  event("Stop", 119);
  EXPECT_EQ(bookSeconds(), 119);
  EXPECT_TRUE(island.requests.empty());  // under two minutes: no block

  island.requests.clear();
  event("UserPromptSubmit", 1000);  // over 300 s after the stop: a new span
  EXPECT_EQ(sessions->agents().at("s1").spanStart, at(1000));
  event("Stop", 1120);
  ASSERT_EQ(island.requests.size(), 1u);
  const Json log = island.requests[0].first;
  EXPECT_EQ(log["action"], "agent-log");
  EXPECT_EQ(log["session"], "s1");
  EXPECT_EQ(log["endMs"].get<double>() - log["startMs"].get<double>(), 120000.0);
  EXPECT_EQ(log["mode"], "s1-" + std::to_string(at(1000).toMSecsSinceEpoch()));
  EXPECT_EQ(log["detail"], "Tidy up");
  EXPECT_EQ(log["hasReply"], false);
  island.requests[0].second(Json{{"entityId", "block-7"}, {"error", nullptr}});
  EXPECT_EQ(sessions->agents().at("s1").spanBlock, QString("block-7"));
  EXPECT_EQ(bookSeconds(), 239);

  // A prompt 4 minutes after the stop resumes the span: only the new time
  // is booked and the same block is reported again, however short.
  event("UserPromptSubmit", 1360);
  EXPECT_EQ(sessions->agents().at("s1").spanStart, at(1000));
  event("Stop", 1370);
  EXPECT_EQ(bookSeconds(), 239 + 250);
  ASSERT_EQ(island.requests.size(), 2u);
  EXPECT_EQ(island.requests[1].first["mode"], log["mode"]);
  event("Stop", 1400);  // a second stop adds nothing
  EXPECT_EQ(bookSeconds(), 239 + 250);
  EXPECT_EQ(island.requests.size(), 2u);
  EXPECT_GT(keepAwakeRefreshes, 0);

  island.flags["agentCalendar"] = false;
  event("UserPromptSubmit", 5000);
  event("Stop", 6000);
  EXPECT_EQ(island.requests.size(), 2u);
}

TEST_F(SpansTest, ToolEventsOpenASpanAndAnErrorKeepsNoBlock) {
  event("PreToolUse", 0);
  EXPECT_EQ(sessions->agents().at("s1").spanStart, at(0));
  event("PostToolUse", 50);
  EXPECT_EQ(sessions->agents().at("s1").spanStart, at(0));  // still the same span
  event("SessionEnd", 200);
  EXPECT_EQ(bookSeconds(), 200);
  ASSERT_EQ(island.requests.size(), 1u);
  island.requests[0].second(Json{{"entityId", "b"}, {"error", "no calendar"}});
  EXPECT_EQ(sessions->agents().at("s1").spanBlock, std::nullopt);
  EXPECT_EQ(spans->book().days.value(dayKey(clock)).entries->value("s1").seconds, 200);
}

TEST_F(SpansTest, FeatureCommands) {
  AgentSession own = sessionOf("run", AgentStatus::working, at(0));
  own.cwd = "/tmp/zarp-calendar-agent-R1";
  AgentSession near = sessionOf("near", AgentStatus::working, at(0));
  near.cwd = "/tmp/zarp-calendar-agent-R1x";
  sessions->setAgents({{"run", own}, {"near", near}});
  EXPECT_TRUE(spans->runFeatureCommand("quiet-run:"));
  EXPECT_TRUE(sessions->quietRuns.isEmpty());
  EXPECT_TRUE(spans->runFeatureCommand("quiet-run:R1"));
  EXPECT_TRUE(spans->runFeatureCommand("quiet-run:R1"));
  EXPECT_EQ(sessions->quietRuns, QStringList({"R1"}));
  EXPECT_EQ(sessions->agents().count("run"), 0u);
  EXPECT_EQ(sessions->agents().count("near"), 1u);  // the folder must match exactly
  for (int i = 0; i < 21; ++i) spans->runFeatureCommand(QString("quiet-run:Q%1").arg(i));
  EXPECT_EQ(sessions->quietRuns.size(), 20);
  EXPECT_EQ(sessions->quietRuns.front(), "Q1");

  EXPECT_TRUE(spans->runFeatureCommand("statusline-takeover"));
  EXPECT_TRUE(QFile(home.path() + "/.claude/settings.json").exists());
  EXPECT_EQ(sessions->hookError(), "");
  writeServiceFile(home.path() + "/.claude/settings.json", "{broken");
  spans->runFeatureCommand("statusline-takeover");
  EXPECT_FALSE(sessions->hookError().isEmpty());

  EXPECT_FALSE(spans->runFeatureCommand("Statusline-takeover"));
  EXPECT_FALSE(spans->runFeatureCommand("ssh-deploy"));  // the remote hosts' own

  // The morning brief's run plays its own finish and is then forgotten.
  spans->runFeatureCommand("morning-brief:B7");
  island.sounds.clear();
  sessions->handleHookEvent(Json{
      {"v", 2},
      {"source", "claude"},
      {"mode", "send"},
      {"payload", {{"hook_event_name", "Stop"}, {"session_id", "brief"}, {"cwd", "/tmp/zarp-calendar-agent-B7"}}}});
  EXPECT_EQ(spans->morningBriefRun, std::nullopt);
  EXPECT_NE(std::find(island.sounds.begin(), island.sounds.end(), QString("done/done")), island.sounds.end());
}

// The cards the services show: the morning brief's (unread until read), a
// new danger's (the island opens on the session) and that of a session that
// ends while it waited on the user.
TEST_F(SpansTest, TheBriefTheDangerAndAnEndedWaitShowTheirSessions) {
  island.flags["agentRevealOnDone"] = true;
  const auto settle = [this](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
      sessions->frontQueue().waitForDone(50);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  };
  spans->runFeatureCommand("morning-brief:B7");
  sessions->handleHookEvent(Json{
      {"v", 2},
      {"source", "claude"},
      {"mode", "send"},
      {"payload", {{"hook_event_name", "Stop"}, {"session_id", "brief"}, {"cwd", "/tmp/zarp-calendar-agent-B7"}}}});
  EXPECT_TRUE(sessions->unread().contains("brief"));
  EXPECT_TRUE(settle([&] { return sessions->doneReveal() == std::optional<QString>("brief"); }));
  sessions->islandCollapsed(false);
  island.open = false;

  AgentSession calm = sessionOf("risky", AgentStatus::runningTool, at(0));
  AgentSession flagged = calm;
  flagged.danger = "Recursive delete";
  sessions->setAgents({{"risky", flagged}});
  island.sounds.clear();
  spans->routeHookEvent("PreToolUse", calm, flagged);
  EXPECT_EQ(island.sounds, std::vector<QString>{"danger/danger"});
  EXPECT_TRUE(settle([&] { return island.open; }));
  EXPECT_EQ(sessions->detail(), QString("risky"));
  // The same danger again opens nothing more.
  sessions->islandCollapsed(false);
  island.open = false;
  spans->routeHookEvent("PreToolUse", flagged, flagged);
  QCoreApplication::processEvents();
  EXPECT_FALSE(island.open);

  AgentSession asking = sessionOf("asking", AgentStatus::waiting, at(0));
  AgentSession ended = asking;
  ended.status = AgentStatus::ended;
  sessions->setAgents({{"asking", ended}});
  island.sounds.clear();
  spans->routeHookEvent("SessionEnd", asking, ended);
  EXPECT_TRUE(settle([&] { return sessions->doneReveal() == std::optional<QString>("asking"); }));
  EXPECT_EQ(island.sounds, std::vector<QString>{"done/done"});
  EXPECT_FALSE(sessions->unread().contains("asking"));
}

TEST(AgentAlerts, PushAddresses) {
  struct Case {
    const char* bark;
    std::optional<std::string> want;
  } cases[] = {
      {"  https://push.example/key/ \n", "https://push.example/key/push"},
      {"http://192.168.1.20:8080/abc", "http://192.168.1.20:8080/abc/push"},  // plain http is allowed
      {"https://push.example//", "https://push.example//push"},               // one slash only
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ftp://push.example/key", std::nullopt},
      {"push.example/key", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(agentPushAddress(c.bark), c.want) << c.bark;
  const Json body = parse_json(agentPushBody("Title", "Body", "")).value();
  EXPECT_EQ(body, (Json{{"title", "Title"}, {"body", "Body"}, {"group", "Zarp Island"}}));
  EXPECT_EQ(parse_json(agentPushBody("T", "B", "https://icons.example/i.png")).value()["icon"],
            "https://icons.example/i.png");
}

TEST(AgentAlerts, TextsByKind) {
  AgentSession session = sessionOf("s1", AgentStatus::waiting, at(0));
  session.cwd = "/work/proj";
  session.tool = "Bash";
  session.detail = "";
  const QString title = sessionDisplayTitle(session, "/home/u");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::approval, "/home/u", true),
            (AgentAlertText{title, "Needs approval: Bash "}));
  session.detail = "rm -rf build";
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::approval, "/home/u", false).body, "等你审批：Bash rm -rf build");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::question, "/home/u", true).body, "Has a question for you");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::failed, "/home/u", true).body, "Failed: rm -rf build");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::danger, "/home/u", true).body, "Dangerous action: ");
  session.danger = "deletes the build";
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::danger, "/home/u", false).body, "危险操作：deletes the build");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::done, "/home/u", true).body, "Finished this turn");
  EXPECT_EQ(agentAlertText(session, AgentAlertKind::done, "/home/u", false).body, "这一轮做完了");
  session.lastMessage = "## Done\n" + QString(200, 'a');
  const QString done = agentAlertText(session, AgentAlertKind::done, "/home/u", true).body;
  EXPECT_EQ(done.size(), 161);
  EXPECT_TRUE(done.startsWith("Done a"));
  EXPECT_TRUE(done.endsWith(u'…'));
}

// The push service as a local plain-HTTP server and the turn's end through
// the sessions' model.
class PushTest : public SpansTest {
 protected:
  void SetUp() override {
    SpansTest::SetUp();
    push = std::make_unique<FakeHttpServer>([](const FakeRequest&) { return FakeResponse{200, {}, "{}"}; });
    island.texts["agentBark"] = QString::fromStdString("  " + push->url("/key/") + " ");
  }
  // The pushes' workers, and the look at the user's front window that the
  // done sound waits for.
  void settleAll() {
    spans->workers().waitForDone();
    sessions->frontQueue().waitForDone();
    QCoreApplication::processEvents();
  }
  std::vector<Json> notices() const {
    std::vector<Json> out;
    for (const Json& m : island.sent)
      if (m.value("action", "") == "agent-notify") out.push_back(m);
    return out;
  }
  std::unique_ptr<FakeHttpServer> push;
};

TEST_F(PushTest, TheRequestReachesThePushService) {
  spans->sendPush("Zarp", "Hello");
  settleAll();
  ASSERT_EQ(push->requests().size(), 1u);
  const FakeRequest request = push->requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/key/push");
  EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(parse_json(request.body).value(), (Json{{"title", "Zarp"}, {"body", "Hello"}, {"group", "Zarp Island"}}));
  // A preview never sends; an address of another scheme sends nothing.
  spans->preview = true;
  spans->sendPush("Zarp", "Hello");
  spans->preview = false;
  island.texts["agentBark"] = "ftp://127.0.0.1/key";
  spans->sendPush("Zarp", "Hello");
  settleAll();
  EXPECT_EQ(push->requests().size(), 1u);
}

TEST_F(PushTest, ALongTurnPushesAndNotifiesAShortOneOnlySounds) {
  event("UserPromptSubmit", 0);
  event("Stop", 15);  // under 20 s: the sound, no notice, no push
  settleAll();
  EXPECT_TRUE(push->requests().empty());
  EXPECT_TRUE(notices().empty());
  EXPECT_EQ(island.sounds.back(), "done/done");

  event("UserPromptSubmit", 1000);
  event("Stop", 1025);
  settleAll();
  ASSERT_EQ(push->requests().size(), 1u);
  EXPECT_EQ(parse_json(push->requests()[0].body).value()["body"], "Finished this turn");
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0]["session"], "s1");
  EXPECT_TRUE(QString::fromStdString(notices()[0]["title"].get<std::string>()).endsWith(" finished"));

  // The user looks at the session: no notice, the push still goes.
  island.inFront = true;
  event("UserPromptSubmit", 2000);
  event("Stop", 2030);
  settleAll();
  EXPECT_EQ(notices().size(), 1u);
  EXPECT_EQ(push->requests().size(), 2u);

  // A failure: its sound, push and notice, whatever the length.
  island.inFront = false;
  event("UserPromptSubmit", 3000);
  event("StopFailure", 3005);
  settleAll();
  EXPECT_EQ(island.sounds.back(), "failed/");
  ASSERT_EQ(push->requests().size(), 3u);
  EXPECT_TRUE(QString::fromStdString(parse_json(push->requests()[2].body).value()["body"].get<std::string>())
                  .startsWith("Failed: "));
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_TRUE(QString::fromStdString(notices()[1]["title"].get<std::string>()).endsWith(" failed"));
}

TEST_F(PushTest, TheIslandsOwnRunsNeverPush) {
  AgentSession own = sessionOf("run", AgentStatus::waiting, at(0));
  own.cwd = "/tmp/zarp-calendar-agent-R1";
  spans->pushAgentAlert(own, AgentAlertKind::approval);
  settleAll();
  EXPECT_TRUE(push->requests().empty());
  own.cwd = "/work/proj";
  spans->pushAgentAlert(own, AgentAlertKind::approval);
  settleAll();
  EXPECT_EQ(push->requests().size(), 1u);
}

TEST(DailySummary, FirstSentences) {
  struct Case {
    QString text;
    QString want;
  } cases[] = {
      {"Fixed the parser. Then ran the tests.", "Fixed the parser."},
      {"修好了解析器。然后跑了测试。", "修好了解析器。"},
      {"Bumped to 2.4.1 and done", "Bumped to 2.4.1 and done"},  // no blank after the stops
      {"## Done\n**All** green! Next", "Done All green!"},
      {QString(500, 'x'), QString(90, 'x') + u'…'},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(firstSentence(c.text), c.want) << c.text.toStdString();
}

TEST(DailySummary, TheDigestOfADay) {
  AgentDayStats day;
  day.seconds = 20 + 300 + 7200;
  day.cost = 0.004;
  QMap<QString, AgentDayEntry> entries;
  entries["a"] = {"Short one", 20, at(0), std::nullopt, std::nullopt};
  entries["c"] = {"Long one", 7200, at(100), QString("Wrote the docs. And more."), QString("t1")};
  entries["b"] = {"Stored title", 300, at(50), QString("Old message."), QString("nope")};
  day.entries = entries;
  AgentSession live = sessionOf("b", AgentStatus::idle, at(0));
  live.cwd = "/work/proj";
  live.lastMessage = "Refactored the reducer! Then stopped.";
  const AgentSessionMap sessions{{"b", live}};
  DailySummaryInputs in;
  in.day = &day;
  in.sessions = &sessions;
  in.home = "/home/u";
  in.taskTitle = [](const QString& id) -> std::optional<QString> {
    if (id == "t1") return QString("Write the docs");
    return std::nullopt;
  };
  const QString liveTitle = sessionDisplayTitle(live, "/home/u");
  EXPECT_EQ(dailySummaryText(in), QString("What the AI worked on today:\n" + liveTitle +
                                          " (5 min); Refactored the reducer!\n"
                                          "Long one (2 h) [[Write the docs]]; Wrote the docs.\n"
                                          "3 sessions · 2 h 5 min · <$0.01"));
  in.english = false;
  EXPECT_EQ(dailySummaryText(in)->split('\n').last(), "共 3 个会话 · 2 小时 5 分 · <$0.01");

  // Only entries under a minute: the heading and the footer.
  AgentDayStats brief;
  brief.seconds = 50;
  brief.entries = QMap<QString, AgentDayEntry>{{"x", {"X", 30, at(0), std::nullopt, std::nullopt}},
                                               {"y", {"Y", 20, at(1), std::nullopt, std::nullopt}}};
  in.day = &brief;
  in.english = true;
  EXPECT_EQ(dailySummaryText(in), QString("What the AI worked on today:\n2 sessions · 50 s"));
  AgentDayStats none;
  in.day = &none;
  EXPECT_EQ(dailySummaryText(in), std::nullopt);
}

TEST_F(SpansTest, TheDigestIsDueFromHalfPastNineOncePerDay) {
  island.flags["agentDailySummary"] = true;
  auto local = [](int hour, int minute) { return QDateTime(QDate(2026, 5, 9), QTime(hour, minute), Qt::LocalTime); };
  const QString key = dayKey(local(12, 0));
  spans->mutableBook().days[key].seconds = 600;
  spans->mutableBook().days[key].entries =
      QMap<QString, AgentDayEntry>{{"gone", {"Proj", 600, local(12, 0), std::nullopt, std::nullopt}}};
  auto digests = [this] {
    int n = 0;
    for (const auto& [payload, done] : island.requests)
      if (QString::fromStdString(payload["mode"].get<std::string>()).startsWith("summary-")) ++n;
    return n;
  };
  spans->postDailySummary(local(21, 29), false);
  EXPECT_EQ(digests(), 0);
  // No workspace yet: nothing is handed over and the day stays unmarked.
  island.workspaceReady = false;
  spans->postDailySummary(local(21, 30), false);
  EXPECT_FALSE(spans->book().days[key].summarized);
  island.workspaceReady = true;
  spans->postDailySummary(local(21, 31), false);
  ASSERT_EQ(digests(), 1);
  const Json& sent = island.requests.back().first;
  EXPECT_EQ(sent["action"], "agent-log");
  EXPECT_EQ(sent["mode"], ("summary-" + key).toStdString());
  EXPECT_EQ(sent["text"], "What the AI worked on today:");
  EXPECT_EQ(sent["detail"], "Proj (10 min)\n1 sessions · 10 min");
  EXPECT_EQ(sent["startMs"].get<double>(), static_cast<double>(local(21, 31).toMSecsSinceEpoch()));
  EXPECT_TRUE(spans->book().days[key].summarized);
  EXPECT_TRUE(spans->bookSavePending());
  spans->postDailySummary(local(22, 0), false);
  EXPECT_EQ(digests(), 1);
  // Off: nothing by itself, but "summary-now" sends the same day again.
  island.flags["agentDailySummary"] = false;
  spans->mutableBook().days[key].summarized = false;
  spans->postDailySummary(local(23, 0), false);
  EXPECT_EQ(digests(), 1);
  clock = local(23, 5);
  EXPECT_TRUE(spans->runFeatureCommand("summary-now"));
  EXPECT_EQ(digests(), 2);
}

TEST_F(SpansTest, AStoppedTurnOffersItsTaskStep) {
  auto linkTask = [this](const char* task) {
    AgentSessionMap agents = sessions->agents();
    agents.at("s1").taskId = QString(task);
    sessions->setAgents(std::move(agents));
  };
  auto completes = [this] {
    std::vector<std::string> ids;
    for (const auto& [payload, done] : island.requests)
      if (payload["action"] == "complete") ids.push_back(payload["taskId"].get<std::string>());
    return ids;
  };
  island.tasks["T"] = {"Write the docs", false, {"S1", "S2"}};
  island.tasks["Plain"] = {"Tidy up", false, {}};
  island.tasks["Done"] = {"Old", true, {}};
  event("UserPromptSubmit", 0);
  linkTask("T");
  event("Stop", 30);
  EXPECT_EQ(sessions->agents().at("s1").stepPrompt, QString("S1"));
  const int resizes = island.resizes;
  spans->confirmStepTask("s1");
  EXPECT_EQ(sessions->agents().at("s1").stepPrompt, std::nullopt);
  EXPECT_EQ(completes(), std::vector<std::string>{"S1"});
  EXPECT_GT(island.resizes, resizes);
  spans->confirmStepTask("s1");  // nothing offered any more: nothing sent
  EXPECT_EQ(completes().size(), 1u);

  // A task without steps is offered whole; "Not yet" sends nothing.
  event("UserPromptSubmit", 100);
  linkTask("Plain");
  event("Stop", 130);
  EXPECT_EQ(sessions->agents().at("s1").stepPrompt, QString());
  spans->dismissStepPrompt("s1");
  EXPECT_EQ(sessions->agents().at("s1").stepPrompt, std::nullopt);
  EXPECT_EQ(completes().size(), 1u);
  event("UserPromptSubmit", 200);
  event("Stop", 230);
  spans->confirmStepTask("s1");
  EXPECT_EQ(completes(), (std::vector<std::string>{"S1", "Plain"}));

  // A done task, or one the snapshot does not hold, offers nothing.
  for (const char* task : {"Done", "Missing"}) {
    event("UserPromptSubmit", 300);
    linkTask(task);
    event("Stop", 330);
    EXPECT_EQ(sessions->agents().at("s1").stepPrompt, std::nullopt) << task;
  }
}

TEST_F(SpansTest, TheAgentsTimeOnATask) {
  AgentUsageBook& book = spans->mutableBook();
  book.days["2026-05-08"].entries = QMap<QString, AgentDayEntry>{{"a", {"A", 100, at(0), std::nullopt, QString("T")}},
                                                                 {"b", {"B", 20, at(0), std::nullopt, QString("T")}}};
  book.days["2026-05-09"].entries =
      QMap<QString, AgentDayEntry>{{"a", {"A", 300, at(0), std::nullopt, QString("T")}},
                                   {"b", {"B", 7, at(0), std::nullopt, QString("T")}},
                                   {"c", {"C", 1000, at(0), std::nullopt, QString("Other")}}};
  book.days["2026-05-10"];  // a day without entries
  EXPECT_EQ(spans->taskAgentSeconds("T"), 427);
  EXPECT_EQ(spans->taskAgentSeconds("None"), 0);
}

}  // namespace
}  // namespace zarp::native_island
