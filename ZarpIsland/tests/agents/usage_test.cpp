// The quota model, its readers and texts, the usage book, the token counts,
// Claude Code's sign-in record and the status-line takeover, on temporary
// home folders.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include "agents/usage/agent_quota.h"
#include "agents/usage/claude_signin.h"
#include "agents/usage/status_line.h"
#include "agents/usage/transcript_tokens.h"
#include "agents/usage/usage_book.h"
#include "agents/usage/usage_texts.h"
#include "agents_test_support.h"
#include "shared/ages.h"
#include "shared/language.h"
#include "zarp/keychain/fake_keychain.h"

namespace zarp::native_island {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

Json readJson(const QString& path) { return parse_json(readFile(path).toStdString()).value(); }

QStringList labels(const QList<AgentQuotaWindow>& windows) {
  QStringList out;
  for (const auto& w : windows) out << w.label;
  return out;
}

TEST(QuotaModel, WindowLengths) {
  const std::vector<std::pair<QString, std::optional<double>>> cases = {
      {"five_hour", 300},     {"seven_day", 10080},     {"m:1440", 1440},
      {"m:1e3", 1000},        {"m:90.5", 90.5},         {"m: 90", std::nullopt},
      {"m:", std::nullopt},   {"m:week", std::nullopt}, {"spend_limit", std::nullopt},
      {"M:300", std::nullopt}};
  for (const auto& [label, minutes] : cases) EXPECT_EQ(windowMinutes(label), minutes) << label.toStdString();
}

TEST(QuotaModel, OrderRollAndMeters) {
  auto w = [](QString label, double used = 50, std::optional<QDateTime> resets = std::nullopt) {
    return AgentQuotaWindow{label, used, resets};
  };
  EXPECT_EQ(labels(orderedWindows({w("spend_limit"), w("seven_day"), w("five_hour")})),
            QStringList({"five_hour", "seven_day", "spend_limit"}));
  EXPECT_EQ(labels(orderedWindows({w("m:300"), w("five_hour")})), QStringList({"m:300", "five_hour"}));
  EXPECT_EQ(labels(orderedWindows({w("weekly"), w("seven_day")})), QStringList({"seven_day", "weekly"}));

  const QDateTime t = at(1000);
  const AgentQuota quota{
      "claude", {w("seven_day", 40, t), w("five_hour", 30, t.addSecs(1)), w("spend_limit", 20)}, at(0)};
  const AgentQuota r = rolled(quota, t);
  EXPECT_EQ(labels(r.windows), QStringList({"five_hour", "seven_day", "spend_limit"}));
  EXPECT_EQ(r.windows[0].used, 30);  // resets one second later: kept
  EXPECT_EQ(r.windows[1].used, 0);   // resets exactly now: afresh
  EXPECT_EQ(r.windows[1].resets, t);
  EXPECT_EQ(r.windows[2].used, 20);

  AgentUsageState state;
  EXPECT_TRUE(meterQuotas(state, t).isEmpty());
  state.claude = AgentQuota{"claude", {}, at(0)};
  state.codex = AgentQuota{"codex", {w("m:300", 10, at(10)), w("m:10080", 10, at(20))}, at(0)};
  EXPECT_TRUE(meterQuotas(state, t).isEmpty());  // no windows; every window reset
  state.claude = AgentQuota{"claude", {w("five_hour", 10)}, at(0)};
  state.codex->windows[1].resets = at(5000);
  const auto shown = meterQuotas(state, t);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].source, "claude");
  EXPECT_EQ(shown[1].windows[0].used, 0);  // the Codex five hours rolled
}

TEST(QuotaModel, StoredFormReadsMissingAndNullResetsAlike) {
  const AgentQuota quota{"claude", {{"five_hour", 12.5, at(3600)}, {"seven_day", 3, std::nullopt}}, at(7)};
  EXPECT_EQ(quotaFromJson(quotaJson(quota)), quota);
  Json nulled = quotaJson(quota);
  nulled["windows"][1]["resets"] = nullptr;
  EXPECT_EQ(quotaFromJson(nulled), quota);
  EXPECT_FALSE(quotaJson(quota)["windows"][1].contains("resets"));
  EXPECT_EQ(quotaFromJson(Json{{"source", "claude"}, {"windows", Json::array()}}), std::nullopt);
}

TEST(ClaudeReader, StatusToResult) {
  const QDateTime now = at(0);
  const std::string good = R"({"five_hour":{"utilization":12,"resets_at":"2026-01-01T05:00:00.123456+00:00"}})";
  struct Case {
    long status;
    std::optional<std::string> body, retry;
    AgentClaudeUsageResult want;
  };
  const AgentQuota quota{"claude", {{"five_hour", 12, at(5 * 3600)}}, now};
  const std::vector<Case> cases = {
      {200, good, {}, quota},
      {200, R"({"five_hour":null,"seven_day":null})", {}, AgentUsageFailed{}},
      {200, "[]", {}, AgentUsageFailed{}},
      {200, std::nullopt, {}, AgentUsageFailed{}},
      {401, {}, {}, AgentUsageRetryAfter{1800}},
      {403, {}, {}, AgentUsageRetryAfter{1800}},
      {429, {}, "120", AgentUsageRetryAfter{300}},
      {429, {}, "900", AgentUsageRetryAfter{900}},
      {429, {}, "  900 ", AgentUsageRetryAfter{900}},
      {429, {}, "Wed, 21 Oct 2015 07:28:00 GMT", AgentUsageRetryAfter{600}},
      {429, {}, std::nullopt, AgentUsageRetryAfter{600}},
      {429, {}, "nan", AgentUsageRetryAfter{300}},
      {429, {}, "inf", AgentUsageRetryAfter{1800}},
      {429, {}, "1e400", AgentUsageRetryAfter{1800}},
      {429, {}, "-inf", AgentUsageRetryAfter{300}},
      {429, {}, "3600", AgentUsageRetryAfter{1800}},
      {302, {}, {}, AgentUsageFailed{}},
      {500, {}, {}, AgentUsageFailed{}},
      {0, {}, {}, AgentUsageFailed{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(claudeUsageResult(c.status, c.body, c.retry, now), c.want) << c.status << " " << c.retry.value_or("-");
}

TEST(ClaudeReader, WindowsFromReplyAndStatusLine) {
  const QDateTime now = at(0);
  auto reply = parse_json(R"({"five_hour":null,"seven_day":{"utilization":120,"resets_at":"2026-01-02"}})").value();
  auto quota = claudeQuotaFromUsage(reply, now);
  ASSERT_TRUE(quota);
  ASSERT_EQ(quota->windows.size(), 1);
  EXPECT_EQ(quota->windows[0].used, 100);
  EXPECT_EQ(quota->windows[0].resets, std::nullopt);  // a date without a time
  reply = parse_json(R"({"five_hour":{"utilization":-5}})").value();
  EXPECT_EQ(claudeQuotaFromUsage(reply, now)->windows[0].used, 0);

  const auto input = parse_json(R"({"rate_limits":{"spend_limit":{"used_percentage":5},
      "seven_day":{"used_percentage":50,"resets_at":1767225600},"five_hour":{"used_percentage":1}}})")
                         .value();
  quota = claudeQuotaFromStatusLine(input, now);
  ASSERT_TRUE(quota);
  EXPECT_EQ(labels(quota->windows), QStringList({"five_hour", "seven_day", "spend_limit"}));
  EXPECT_EQ(quota->windows[1].resets, at(0));
}

TEST(CodexReader, NewestFileAndRateLimits) {
  QTemporaryDir home;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto folder = [&](int back) {
    const QDate d = now.toLocalTime().addDays(-back).date();
    return home.path() + QString::asprintf("/.codex/sessions/%04d/%02d/%02d", d.year(), d.month(), d.day());
  };
  auto stamp = [](const QString& path, qint64 seconds) {
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(path.toLocal8Bit().constData(), &times), 0);
  };
  EXPECT_EQ(newestCodexSession(home.path(), now), std::nullopt);
  writeFile(folder(0) + "/today.jsonl", "{}\n");
  writeFile(folder(1) + "/yesterday.jsonl", "{}\n");
  writeFile(folder(1) + "/notes.txt", "{}\n");
  stamp(folder(0) + "/today.jsonl", 1700000000);
  stamp(folder(1) + "/yesterday.jsonl", 1700000100);
  stamp(folder(1) + "/notes.txt", 1800000000);
  EXPECT_EQ(newestCodexSession(home.path(), now), folder(1) + "/yesterday.jsonl");
  stamp(folder(1) + "/yesterday.jsonl", 1700000000);
  EXPECT_EQ(newestCodexSession(home.path(), now), folder(0) + "/today.jsonl");  // equal dates: today's

  const QString file = folder(0) + "/today.jsonl";
  const QByteArray limits =
      R"({"type":"event_msg","payload":{"rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_in_seconds":3600},"secondary":{"used_percent":130,"window_minutes":10080,"resets_at":1760000000}}}})";
  writeFile(file, limits + "\n" + R"(not json but says "rate_limits")" + "\n");
  const auto read = readCodexRateLimits(file);
  ASSERT_TRUE(read);
  const auto quota = codexQuotaFromRateLimits(*read, now);
  ASSERT_TRUE(quota);
  EXPECT_EQ(quota->source, "codex");
  EXPECT_EQ(labels(quota->windows), QStringList({"m:300", "m:10080"}));
  EXPECT_EQ(quota->windows[0].used, 12.5);
  EXPECT_EQ(quota->windows[0].resets, now.addSecs(3600));
  EXPECT_EQ(quota->windows[1].used, 100);
  EXPECT_EQ(quota->windows[1].resets, fromUnixSeconds(1760000000));
  EXPECT_EQ(
      codexQuotaFromRateLimits(parse_json(R"({"primary":{"used_percent":1,"window_minutes":299.9}})").value(), now)
          ->windows[0]
          .label,
      "m:299");
  EXPECT_EQ(codexQuotaFromRateLimits(parse_json(R"({"primary":{"window_minutes":300},"secondary":7})").value(), now),
            std::nullopt);

  // Only the last 512 KiB count: a record pushed out of them is not found.
  QByteArray big = limits + "\n" + QByteArray(600000, 'x') + "\n";
  writeFile(file, big);
  EXPECT_EQ(readCodexRateLimits(file), std::nullopt);
  writeFile(file, QByteArray(600000, 'x') + "\n" + limits + "\n");
  EXPECT_TRUE(readCodexRateLimits(file));
}

TEST(UsageTexts, BothLanguages) {
  struct Case {
    QString got, en, zh;
  };
  const QDateTime now = at(0);
  const AgentQuotaWindow five{"five_hour", 20.5, now.addSecs(2 * 3600 + 5 * 60 + 30)};
  for (bool english : {true, false}) {
    const std::vector<std::pair<QString, QString>> cases = {
        {quotaWindowTitle("m:10080", english), english ? "week" : "本周"},
        {quotaWindowTitle("m:300", english), english ? "5h" : "5 小时"},
        {quotaWindowTitle("m:2880", english), english ? "2d" : "2 天"},
        {quotaWindowTitle("m:90", english), english ? "2h" : "2 小时"},
        {quotaWindowTitle("weekly", english), "weekly"},
        {windowStatusText(five, now, english),
         english ? "5h 80% left，resets in 2h 5m" : "5 小时剩 80%，2 小时 5 分后重置"},
        {windowStatusText({"five_hour", 20.5, now.addSecs(-1)}, now, english),
         english ? "5h 80% left" : "5 小时剩 80%"},
        {quotaSummaryText({"codex", {}, now}, now, english), english ? "Codex: " : "Codex："},
        {resetCountdownText(now.addSecs(3 * 86400 + 1800), now, false, english), english ? "3d" : "3天"},
        {resetCountdownText(now.addSecs(2 * 3600 + 30), now, false, english), english ? "2h" : "2时"},
        {resetCountdownText(now.addSecs(45), now, false, english), english ? "1m" : "1分"},
        {resetCountdownText(now.addSecs(2 * 3600 + 300), now, true, english), english ? "2h" : "2时"},
        {resetCountdownText(now.addSecs(2 * 3600 + 300), now, false, english), english ? "2h5m" : "2时5分"},
        {resetCountdownText(now.addSecs(3 * 86400 + 4 * 3600), now, false, english), english ? "3d4h" : "3天4时"},
        {resetsInText(now.addSecs(59), now, english), english ? "resets in 0m" : "0 分钟后重置"},
        {resetsInText(now.addSecs(2 * 86400 + 5), now, english), english ? "resets in 2d" : "2 天后重置"},
        {durationText(0.5, english), english ? "0 s" : "0 秒"},
        {durationText(59.9, english), english ? "59 s" : "59 秒"},
        {durationText(3600, english), english ? "1 h" : "1 小时"},
        {durationText(3660, english), english ? "1 h 1 min" : "1 小时 1 分"},
        {durationText(7199, english), english ? "1 h 59 min" : "1 小时 59 分"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  }
  const std::vector<std::pair<long long, QString>> counts = {{999, "999"},        {1000, "1.0k"},    {12345, "12.3k"},
                                                             {999999, "1000.0k"}, {2500000, "2.5M"}, {-5, "-5"}};
  for (const auto& [n, want] : counts) EXPECT_EQ(tokenCountText(n), want);
  const std::vector<std::pair<double, QString>> costs = {
      {0, "<$0.01"}, {0.005, "<$0.01"}, {-1, "<$0.01"}, {0.01, "$0.01"}, {12.346, "$12.35"}};
  for (const auto& [x, want] : costs) EXPECT_EQ(costText(x), want);
}

TEST(TranscriptTokens, LastLineOfAMessageCounts) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/t.jsonl";
  writeFile(file, R"({"message":{"id":"m1","usage":{"input_tokens":10,"output_tokens":5}}}
{"message":{"id":"m1","usage":{"input_tokens":10,"output_tokens":20}}}
{"message":{"id":"m1","usage":{"input_tokens":10,"output_tokens":40,"cache_read_input_tokens":7}}}
{"message":{"usage":{"input_tokens":1,"cache_creation_input_tokens":2}}}
{"message":{"usage":{"input_tokens":1,"output_tokens":12.5}}}
{"type":"user","message":{"content":"what does \"usage\" mean"}}
)" + QByteArray("{\"message\":{\"usage\":{\"input_tokens\":1000}},\"pad\":\"") +
                      QByteArray(2000000, 'x') + "\"}\n");
  EXPECT_EQ(readTranscriptTokens(file), (AgentTokenUsage{12, 40, 7, 2}));
  EXPECT_EQ(readTranscriptTokens(dir.path() + "/missing"), AgentTokenUsage{});
}

TEST(UsageBook, CostSequenceAndSpans) {
  AgentUsageBook book;
  const std::vector<std::pair<double, double>> sequence = {{1.20, 0}, {1.50, 0.30}, {1.50, 0}, {0.40, 0}, {0.90, 0.50}};
  double expected = 0;
  for (const auto& [total, rise] : sequence) {
    recordCost(book, "s1", "2026-01-01", total);
    expected += rise;
    EXPECT_NEAR(book.days.value("2026-01-01").cost, expected, 1e-9) << total;
  }

  QHash<QString, double> counted;
  AgentSession session = sessionOf("s1", AgentStatus::working, at(0));
  session.spanStart = at(0);
  session.lastMessage = "first";
  session.taskId = "t1";
  EXPECT_EQ(recordTurnSeconds(book, counted, session, "proj", at(30)), 30);
  session.lastMessage.reset();
  session.taskId.reset();
  EXPECT_EQ(recordTurnSeconds(book, counted, session, "proj", at(90)), 60);
  EXPECT_EQ(recordTurnSeconds(book, counted, session, "proj", at(90)), 0);
  const AgentDayStats day = book.days.value(dayKey(at(90)));
  EXPECT_EQ(day.sessions, QStringList({"s1"}));
  const AgentDayEntry entry = day.entries->value("s1");
  EXPECT_EQ(entry.started, at(0));
  EXPECT_EQ(entry.lastMessage, QString("first"));  // a lost message keeps the entry's
  EXPECT_EQ(entry.taskId, std::nullopt);           // a lost task clears it

  // Across local midnight the seconds go to the day they are counted on.
  const QDateTime late = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 0), Qt::LocalTime);
  AgentSession night = sessionOf("s2", AgentStatus::working, late);
  night.spanStart = late;
  recordTurnSeconds(book, counted, night, "n", late.addSecs(120));
  EXPECT_EQ(book.days.value("2026-03-02").seconds, 120);
  EXPECT_FALSE(book.days.contains("2026-03-01"));
}

TEST(UsageBook, PruneOnDiskAndCostCut) {
  QTemporaryDir home;
  const QString file = usageBookPath(home.path());
  const QDateTime now = QDateTime::currentDateTimeUtc();
  AgentUsageBook book;
  book.days[dayKey(now)].seconds = 5;
  book.days[dayKey(now.addDays(-34))].seconds = 6;
  book.days[dayKey(now.addDays(-40))].seconds = 7;
  for (int i = 0; i < 400; ++i) book.lastCost.append({QString("s%1").arg(i), i});
  AgentUsageBook copy = book;
  pruneUsageBook(copy, now);
  EXPECT_EQ(copy.days.size(), 2);
  EXPECT_EQ(copy.lastCost.size(), 400);
  copy.lastCost.append({"s400", 1});
  pruneUsageBook(copy, now);
  EXPECT_EQ(copy.lastCost.size(), 200);
  EXPECT_EQ(copy.lastCost.back().first, "s400");
  saveUsageBook(copy, file);
  struct stat folder {};
  ASSERT_EQ(::stat(QFileInfo(file).absolutePath().toLocal8Bit().constData(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const LoadedUsageBook loaded = loadUsageBook(file, now);
  EXPECT_EQ(loaded.book, copy);
  EXPECT_EQ(loaded.setAside, std::nullopt);
  EXPECT_EQ(loaded.book.claude, std::nullopt);
  EXPECT_EQ(loaded.book.days.value(dayKey(now)).entries, std::nullopt);
}

TEST(UsageBook, DamagedFileIsKeptAsideAndGoodDaysSurvive) {
  QTemporaryDir home;
  const QString file = usageBookPath(home.path());
  const QDateTime now = at(0);
  const QByteArray text =
      R"({"days":{"2026-01-01":{"cost":1,"seconds":2,"sessions":["a"],"summarized":true},"2026-01-02":{"cost":1,"seconds":2,"sessions":[]}},"lastCost":{"a":1}})";
  writeFile(file, text);
  LoadedUsageBook loaded = loadUsageBook(file, now);
  EXPECT_EQ(loaded.book.days.keys(), QStringList({"2026-01-01"}));  // the day without "summarized" is lost alone
  EXPECT_EQ(loaded.book.costBase("a"), 1);
  ASSERT_TRUE(loaded.setAside);
  EXPECT_EQ(readFile(*loaded.setAside), text);
  EXPECT_FALSE(QFile::exists(file));

  writeFile(file, "{not json");
  loaded = loadUsageBook(file, now.addSecs(1));
  EXPECT_EQ(loaded.book, AgentUsageBook{});
  ASSERT_TRUE(loaded.setAside);
  EXPECT_TRUE(loaded.setAside->contains("usage-days.json.bad-"));
  EXPECT_EQ(readFile(*loaded.setAside), "{not json");
}

TEST(ClaudeSignIn, RecordTokenAndExpiry) {
  QTemporaryDir home, other;
  auto state = std::make_shared<keychain::FakeKeychainState>();
  const auto keys = keychain::fake_keychain(state);
  writeFile(home.path() + "/.claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"file"}})");
  writeFile(other.path() + "/.credentials.json", R"({"claudeAiOauth":{"accessToken":"other"}})");
  EXPECT_EQ(readClaudeCredentials(home.path(), std::nullopt, keys), R"({"claudeAiOauth":{"accessToken":"file"}})");
  EXPECT_EQ(readClaudeCredentials(home.path(), QString(""), keys),
            readClaudeCredentials(home.path(), std::nullopt, keys));
  EXPECT_EQ(readClaudeCredentials(home.path(), other.path(), keys), R"({"claudeAiOauth":{"accessToken":"other"}})");
  const std::string user = qEnvironmentVariable("USER").toStdString();
  state->items[{kClaudeCredentialsService, user}] = R"({"claudeAiOauth":{"accessToken":"kept"}})";
  if (!user.empty()) {
    EXPECT_EQ(readClaudeCredentials(home.path(), home.path() + "/.claude/", keys),
              R"({"claudeAiOauth":{"accessToken":"kept"}})");
    EXPECT_EQ(readClaudeCredentials(home.path(), other.path(), keys), R"({"claudeAiOauth":{"accessToken":"other"}})");
  }

  const QDateTime now = at(0);
  const std::string ms = std::to_string(now.toMSecsSinceEpoch());
  const std::string atNow = R"({"claudeAiOauth":{"accessToken":"tok","expiresAt":)" + ms + "}}";
  EXPECT_TRUE(claudeCredentialsExpired(atNow, now));
  EXPECT_EQ(claudeAccessToken(atNow, now), std::nullopt);
  EXPECT_EQ(claudeAccessToken(atNow, now.addMSecs(-1)), "tok");
  EXPECT_FALSE(claudeCredentialsExpired(R"({"claudeAiOauth":{"accessToken":"tok"}})", now));
  EXPECT_EQ(claudeAccessToken(R"({"claudeAiOauth":{"accessToken":"tok"}})", now), "tok");
  for (const char* bad : {"tok\\n", "to k", "tök", ""})
    EXPECT_EQ(claudeAccessToken(std::string(R"({"claudeAiOauth":{"accessToken":")") + bad + "\"}}", now), std::nullopt)
        << bad;
  EXPECT_EQ(claudeAccessToken("not json", now), std::nullopt);
}

TEST(ClaudeSignIn, RenewalRunGetsTheFilteredEnvironmentAndIsBounded) {
  QTemporaryDir dir;
  EXPECT_EQ(findClaudeExecutable(dir.path(), dir.path() + "/nothing"), std::nullopt);
  const QString program = dir.path() + "/claude";
  writeFile(program,
            "#!/bin/sh\nenv > \"$OUT\"\necho \"$@\" >> \"$OUT\"\n[ -n \"$SLEEP\" ] && sleep \"$SLEEP\"\nexit 0\n");
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(findClaudeExecutable(dir.path() + "/home", dir.path()), program);
  const QString out = dir.path() + "/env";
  const QStringList env{"PATH=/usr/bin:/bin",       "OUT=" + out,          "CLAUDE_CONFIG_DIR=/c", "CLAUDECODE=1",
                        "CLAUDE_CODE_ENTRYPOINT=x", "ANTHROPIC_API_KEY=k", "HOME=" + dir.path()};
  EXPECT_TRUE(renewClaudeSignIn(program, env));
  const QString seen = QString::fromUtf8(readFile(out));
  EXPECT_TRUE(seen.contains("CLAUDE_CONFIG_DIR=/c"));
  EXPECT_FALSE(seen.contains("CLAUDECODE") || seen.contains("CLAUDE_CODE_ENTRYPOINT") || seen.contains("ANTHROPIC"));
  EXPECT_TRUE(seen.contains("-p /usage --setting-sources  --no-session-persistence"));
  EXPECT_FALSE(renewClaudeSignIn(program, env + QStringList{"SLEEP=30"}, std::chrono::milliseconds(300)));
}

class StatusLineTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  QString settings() const { return home.path() + "/.claude/settings.json"; }
  AgentStatusLine line{home.path()};
};

TEST_F(StatusLineTest, FreeLineIsTakenAndTheBackupMadeOnce) {
  EXPECT_EQ(line.state().owner, StatusLineOwner::free);
  ASSERT_TRUE(line.install(false).ok());
  EXPECT_FALSE(QFile::exists(settings() + ".zarp-island.bak"));  // there was no file
  EXPECT_EQ(readJson(settings()),
            (Json{{"statusLine", {{"command", statusLineCommand().toStdString()}, {"type", "command"}}}}));
  EXPECT_EQ(line.state().owner, StatusLineOwner::ours);

  writeFile(settings(), R"({"model":"opus","env":{"A":"1"}})");
  ASSERT_TRUE(line.install(false).ok());
  EXPECT_EQ(readJson(settings())["model"], "opus");
  EXPECT_EQ(readFile(settings() + ".zarp-island.bak"), R"({"model":"opus","env":{"A":"1"}})");
  ASSERT_TRUE(line.restore().ok());
  EXPECT_FALSE(readJson(settings()).contains("statusLine"));  // nothing was there before
  ASSERT_TRUE(line.install(false).ok());
  EXPECT_EQ(readFile(settings() + ".zarp-island.bak"), R"({"model":"opus","env":{"A":"1"}})");
}

TEST_F(StatusLineTest, SomeoneElsesLineIsChainedOnlyWhenForced) {
  writeFile(settings(), R"({"statusLine":{"type":"command","command":"~/bin/mine","padding":2}})");
  EXPECT_EQ(line.state().owner, StatusLineOwner::other);
  EXPECT_EQ(line.state().command, "~/bin/mine");
  ASSERT_TRUE(line.install(false).ok());
  EXPECT_EQ(readJson(settings())["statusLine"]["command"], "~/bin/mine");
  ASSERT_TRUE(line.install(true).ok());
  EXPECT_EQ(readFile(line.originalPath()), R"({"command":"~/bin/mine","padding":2,"type":"command"})");
  EXPECT_EQ(readFile(line.commandPath()), "~/bin/mine");
  EXPECT_EQ(readJson(settings())["statusLine"]["padding"], 2);
  ASSERT_TRUE(line.restore().ok());
  EXPECT_EQ(readJson(settings())["statusLine"],
            parse_json(R"({"command":"~/bin/mine","padding":2,"type":"command"})").value());
  EXPECT_FALSE(QFile::exists(line.originalPath()) || QFile::exists(line.commandPath()));

  // Without "command": an empty chain. A pipeline holding our name is ours.
  writeFile(settings(), R"({"statusLine":{"type":"command"}})");
  EXPECT_EQ(line.state().command, "");
  ASSERT_TRUE(line.install(true).ok());
  EXPECT_EQ(readFile(line.commandPath()), "");
  writeFile(settings(), R"({"statusLine":{"command":"x | zarp-island-hook claude statusline | y"}})");
  EXPECT_EQ(line.state().owner, StatusLineOwner::ours);
}

TEST_F(StatusLineTest, ValueThatIsNoObjectComesBackAsItWas) {
  writeFile(settings(), R"({"statusLine":"my-line"})");
  EXPECT_EQ(line.state().owner, StatusLineOwner::free);
  ASSERT_TRUE(line.install(false).ok());
  EXPECT_EQ(line.state().owner, StatusLineOwner::ours);
  ASSERT_TRUE(line.restore().ok());
  EXPECT_EQ(readJson(settings())["statusLine"], "my-line");
}

TEST_F(StatusLineTest, RestoreLeavesAChangedLineAndNoJsonIsRefused) {
  ASSERT_TRUE(line.install(false).ok());
  writeFile(settings(), R"({"statusLine":{"command":"other"}})");
  writeFile(line.originalPath(), R"({"command":"old"})");
  ASSERT_TRUE(line.restore().ok());
  EXPECT_EQ(readJson(settings())["statusLine"]["command"], "other");
  EXPECT_TRUE(QFile::exists(line.originalPath()));

  writeFile(settings(), "{broken");
  EXPECT_EQ(line.state().owner, StatusLineOwner::free);
  EXPECT_FALSE(line.install(true).ok());
  EXPECT_FALSE(line.restore().ok());
  EXPECT_EQ(readFile(settings()), "{broken");
}

TEST_F(StatusLineTest, TheCoresBridgeIsUnwrappedNeverChained) {
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  const QString bridge = line.bridgeFolder();
  const QString bridgeLine = R"({"statusLine":{"type":"command","command":"/bin/sh ')" + bridge + R"(/bridge.sh'"}})";
  writeFile(settings(), bridgeLine.toUtf8());
  writeFile(bridge + "/original-command", "~/bin/mine");
  writeFile(bridge + "/original.json", R"({"type":"command","command":"~/bin/mine"})");
  ASSERT_TRUE(line.install(true).ok());
  EXPECT_EQ(readFile(line.commandPath()), "~/bin/mine");
  EXPECT_EQ(readFile(line.originalPath()), R"({"command":"~/bin/mine","type":"command"})");

  // The bridge put on top of us chains our command; taking it back chains
  // nothing rather than ourselves.
  writeFile(settings(), bridgeLine.toUtf8());
  writeFile(bridge + "/original-command", statusLineCommand().toUtf8());
  writeFile(bridge + "/original.json", Json{{"command", statusLineCommand().toStdString()}}.dump().c_str());
  ASSERT_TRUE(line.install(true).ok());
  EXPECT_EQ(readFile(line.commandPath()), "");
  qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zarp::native_island
