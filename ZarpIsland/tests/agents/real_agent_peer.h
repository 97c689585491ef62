// What the hub's tests with the real agent programs share: where the pinned
// programs live, the hub they report to with every envelope reduced into
// sessions, and one run of a program while the test's thread serves the hub.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agents/hub/agent_hub.h"
#include "agents/sessions/reducer.h"
#include "agents/sessions/session_rules.h"
#include "agents_test_support.h"
#include "hub_client.h"
#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {

// The test-only npm folder's programs (scripts/bootstrap runs `npm ci` there).
inline std::filesystem::path peerBin() {
  return zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";
}

// The installed programs first, then the system's (node lives there).
inline std::string peerSearchPath() { return peerBin().string() + ":/usr/local/bin:/usr/bin:/bin"; }

// The real Claude Code run with `args` in `work`, a temporary HOME, the fake
// Messages API at `apiUrl` and no outside traffic.
inline ChildSpec claudeRun(const QString& home, const QString& work, const std::string& apiUrl,
                           std::vector<std::string> args, std::vector<std::string> extraEnvironment = {}) {
  ChildSpec spec;
  spec.program = peerBin() / "claude";
  spec.args = std::move(args);
  spec.working_dir = work.toStdString();
  spec.input_from_null = true;
  spec.own_group = true;
  std::vector<std::string> environment{
      "HOME=" + home.toStdString(),
      "PATH=" + peerSearchPath(),
      "ANTHROPIC_BASE_URL=" + apiUrl,
      "ANTHROPIC_API_KEY=sk-ant-test",
      "DISABLE_TELEMETRY=1",
      "DISABLE_AUTOUPDATER=1",
      "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
  };
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  spec.environment = std::move(environment);
  return spec;
}

// Why a test of `program` cannot run, or none when it is installed; under
// CI the missing program is also a failure:
//   if (auto missing = missingPeer("codex")) GTEST_SKIP() << *missing;
inline std::optional<std::string> missingPeer(const char* program) {
  if (std::filesystem::exists(peerBin() / program)) return std::nullopt;
  const std::string reason = std::string(program) + " is not installed (scripts/bootstrap runs npm ci in tests/agents)";
  if (underCi()) ADD_FAILURE() << reason;
  return reason;
}

inline void writeTextFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

using StatusWalk = std::vector<std::pair<QString, AgentStatus>>;

// A session's walk through one turn with one tool call: started, a prompt,
// the tool, its result, the end of the turn and of the session.
inline StatusWalk oneToolTurnWalk() {
  return {
      {"SessionStart", AgentStatus::ready},
      {"UserPromptSubmit", AgentStatus::working},
      {"PreToolUse", AgentStatus::runningTool},
      {"PostToolUse", AgentStatus::working},
      {"Stop", AgentStatus::ready},
      {"SessionEnd", AgentStatus::ended},
  };
}

// The hub of a temporary home, every envelope it receives reduced into
// `sessions` as the sessions' model does, with the walk of (event, status)
// and the envelopes' modes kept for the test; a permission request ("wait")
// is reduced too and answered at once with `answer` (none: the island
// decides nothing).
struct ReducingHub {
  explicit ReducingHub(const QString& home) : hub(home, main.poster()) {
    hub.onEvent = [this](const Json& envelope) {
      envelopes.push_back(envelope);
      modes.push_back(envelope.value("mode", ""));
      const QString id = QString::fromStdString(envelope["payload"].value("session_id", ""));
      std::optional<AgentSession> prior;
      if (auto found = sessions.find(id); found != sessions.end()) prior = found->second;
      if (auto next = reduceHookEvent(envelope, prior, QDateTime::currentDateTimeUtc())) {
        sessions[id] = *next;
        walk.emplace_back(QString::fromStdString(envelope["payload"].value("hook_event_name", "")), *next);
      }
    };
    hub.onRequest = [this](const Json& envelope, ReplyChannelPtr channel) {
      hub.onEvent(envelope);
      ++requests;
      replied.push_back(channel->reply(answer));
    };
    hub.start();
  }

  // Runs the program to its end (at most two minutes) while this thread
  // serves the hub, then waits for the hooks still on their way: a marker
  // sent after the end arrives after them.
  Result<ChildOutput> run(const ChildSpec& spec) {
    auto child = ChildProcess::start(spec);
    if (!child.ok()) return fail(child.error());
    std::atomic<bool> ended{false};
    Result<ChildOutput> output = fail("not run");
    std::thread runner([&] {
      output = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(120)});
      ended = true;
      main.poster()([] {});  // wakes the queue
    });
    main.runUntil([&] { return ended.load(); }, std::chrono::seconds(130));
    runner.join();
    {
      HookClient marker(hub.socketPath());
      marker.send(R"({"payload":{"session_id":"marker","hook_event_name":"SessionStart","cwd":"/tmp/x"}})");
      marker.closeSending();
    }
    EXPECT_TRUE(main.runUntil([&] { return sessions.count("marker") == 1; }));
    sessions.erase("marker");
    if (!walk.empty()) walk.pop_back();
    if (!envelopes.empty()) envelopes.pop_back();
    if (!modes.empty()) modes.pop_back();
    return output;
  }

  // The walk's events in order, repeats of one event folded, with the
  // status each left the session in.
  StatusWalk statusWalk() const {
    StatusWalk seen;
    for (const auto& [event, session] : walk)
      if (seen.empty() || seen.back().first != event) seen.emplace_back(event, session.status);
    return seen;
  }

  // Forgets every session and envelope (for the next run).
  void clear() {
    sessions.clear();
    walk.clear();
    envelopes.clear();
    modes.clear();
    requests = 0;
    replied.clear();
  }

  // The session as the last `event` of the walk left it.
  AgentSession stateAfter(const QString& event) const {
    AgentSession state;
    for (const auto& [name, session] : walk)
      if (name == event) state = session;
    return state;
  }

  MainQueue main;
  AgentHub hub;
  AgentSessionMap sessions;
  std::vector<std::pair<QString, AgentSession>> walk;
  std::vector<Json> envelopes;
  std::vector<std::string> modes;
  std::optional<std::string> answer;
  int requests = 0;
  std::vector<bool> replied;  // what each reply returned
};

}  // namespace zarp::native_island
