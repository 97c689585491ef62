/*
 * Runs the whole detection against small shell programs in a temporary folder and compares both
 * the records and the list of programs started. The fixture gives the detector a search path
 * inside that folder and a clock that can be moved forward, so cache age is tested without
 * waiting. Taking the log between steps separates the starts of one call from those of the next.
 * The last test uses the process-wide detector with a login shell written for the purpose.
 */
#include "zarp/agent/detect/detection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "stand_ins.h"
#include "zarp/agent/detect/path_runner.h"

namespace zarp::agent {
namespace {

namespace fs = std::filesystem;
using testing::StandInFolder;

// Detections run in parallel, so the order of the starts varies; sorting both sides makes the
// comparison stable.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// `available` is fixed to true here; records of missing agents are written out or built elsewhere.
DetectedAgent found(std::string id, std::string name, const fs::path& path, std::optional<std::string> version,
                    std::optional<bool> authenticated, std::optional<AgentAccount> account, std::string stream) {
  return DetectedAgent{std::move(id),      std::move(name),  true, path.string(), std::move(version), authenticated,
                       std::move(account), std::move(stream)};
}

// The nine records of the standard stand-ins.
std::vector<DetectedAgent> standard_records(const StandInFolder& folder) {
  const fs::path bin = folder.bin();
  const std::string acp = "acp-json-rpc";
  return {
      found("claude", "Claude Code", bin / "claude", "2.1.3 (Claude Code)", true, AgentAccount{"subscription", "Max"},
            "claude-stream-json"),
      found("codex", "Codex", bin / "codex", "codex-cli 0.169.0", true, AgentAccount{"api_key", std::nullopt},
            "codex-json"),
      found("opencode", "OpenCode", bin / "opencode-cli", "0.15.2", std::nullopt, std::nullopt, acp),
      found("cursor", "Cursor", bin / "cursor-agent", "2025.09.18-7ae6800", true, std::nullopt, acp),
      found("kimi", "Kimi CLI", bin / "kimi", "kimi, version 0.42.0", std::nullopt, std::nullopt, acp),
      found("codebuddy", "CodeBuddy", bin / "cbc", "1.0.7", std::nullopt, std::nullopt, acp),
      found("qwen", "Qwen Code", bin / "qwen", "0.0.14", std::nullopt, std::nullopt, acp),
      found("copilot", "GitHub Copilot", bin / "copilot", "0.0.339", std::nullopt, std::nullopt, acp),
      found("antigravity", "Google Antigravity", bin / "agy_acp_server.par", "1.11.5", std::nullopt, std::nullopt, acp),
  };
}

// What the first detection of the standard stand-ins starts: every version
// run and the status runs of the three agents that have a status command.
const std::vector<std::string> kStandardStarts = sorted({
    "claude --version",
    "claude auth status",
    "codex --version",
    "codex login status",
    "opencode-cli --version",
    "cursor-agent --version",
    "cursor-agent status",
    "kimi --version",
    "cbc --version",
    "qwen --version",
    "copilot --version",
    "agy_acp_server.par --version",
});

// A detector over the stand-ins' folder with a clock the test can move on.
class Detection : public ::testing::Test {
 protected:
  // The sources capture `this`, so no refresh may still be running when the fixture goes away.
  Detection()
      : detector_(DetectionSources{
            .search_path = [this] { return folder_.search_path(); },
            .search_path_refresh = [this] { return folder_.search_path(); },
            .now = [this] { return clock_now(); },
        }) {}

  // Only the offset moves. The real clock runs on beneath it, so time spent in the test adds to
  // the age of entries.
  void advance(std::chrono::seconds by) { clock_offset_ += by.count(); }
  MonotonicClock::time_point clock_now() const {
    return MonotonicClock::now() + std::chrono::seconds(clock_offset_.load());
  }

  bool wait_until(const std::function<bool()>& done) {
    // Gives up after 1000 waits of 20 ms, about 20 seconds, with one last look at the condition.
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  StandInFolder folder_;
  // Atomic, because detection threads and the background refresh read the clock while the test may
  // move it.
  std::atomic<long long> clock_offset_{0};
  // Declared last and so destroyed first, while the folder and the clock offset that its sources
  // use still exist.
  AgentDetector detector_;
};

TEST_F(Detection, AllNineInTableOrderAndASecondCallStartsNoProgram) {
  folder_.install_all();
  EXPECT_EQ(detector_.detect_all(false), standard_records(folder_));
  // The log is compared as well as the records, since equal records alone would not show which
  // programs ran.
  EXPECT_EQ(sorted(folder_.take_log()), kStandardStarts);

  EXPECT_EQ(detector_.detect_all(false), standard_records(folder_));
  // An empty log is the proof that the answers came from the cache.
  EXPECT_EQ(folder_.take_log(), std::vector<std::string>{});

  // Force detects every agent again.
  EXPECT_EQ(detector_.detect_all(true), standard_records(folder_));
  EXPECT_EQ(sorted(folder_.take_log()), kStandardStarts);
}

TEST_F(Detection, SignInStateFromTheStatusRun) {
  struct Case {
    std::string program;
    std::string id;
    std::string status_body;  // the stand-in's answer to its status arguments
    std::optional<bool> authenticated;
    std::optional<AgentAccount> account;
  };
  const std::string logged_in_max = R"({"loggedIn":true,"authMethod":"claude.ai","subscriptionType":"max"})";
  // The exit status decides `authenticated`, the text only the account. A valid login with exit 1
  // is therefore false, and text that says "loggedIn":false with exit 0 is true without an
  // account. Byte 0377 is not valid UTF-8 and turns the answer into false, on standard error too
  // for codex. Cursor's text is not read at all.
  const std::vector<Case> cases = {
      {"claude", "claude", "echo '" + logged_in_max + "'; exit 1", false, std::nullopt},
      {"claude", "claude", "echo '{\"loggedIn\":false}'", true, std::nullopt},
      {"claude", "claude", "echo '{\"authMethod\":\"api_key\"}'", true, AgentAccount{"api_key", std::nullopt}},
      {"claude", "claude", "echo 'not json'", true, std::nullopt},
      {"claude", "claude", "printf '{\"authMethod\":\"\\377\"}'", false, std::nullopt},
      {"claude", "claude", "kill -9 $$", false, std::nullopt},
      {"codex", "codex", "echo 'Logged in using ChatGPT'", true, AgentAccount{"subscription", "ChatGPT"}},
      {"codex", "codex", "echo 'Logged in with an Api Key' >&2", true, AgentAccount{"api_key", std::nullopt}},
      {"codex", "codex", "echo 'nothing to say'", true, std::nullopt},
      {"codex", "codex", "echo 'Not logged in' >&2; exit 1", false, std::nullopt},
      {"codex", "codex", "echo 'Logged in using ChatGPT'; printf '\\377' >&2", false, std::nullopt},
      {"cursor-agent", "cursor", "exit 0", true, std::nullopt},
      {"cursor-agent", "cursor", "echo 'Not logged in'; exit 1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.status_body);
    const AgentDef& def = *agent_def_find(c.id);
    // The version branch exits before the status body is reached, so the version is 9.9 in every
    // row whatever the body does.
    folder_.program(c.program, "if [ \"$1\" = --version ]; then echo 9.9; exit 0; fi\n" + c.status_body);
    // Detecting one agent does not read the cache, so each newly written body takes effect at
    // once.
    DetectedAgent agent = detector_.detect_one(def);
    EXPECT_TRUE(agent.available);
    EXPECT_EQ(agent.version, "9.9");
    EXPECT_EQ(agent.authenticated, c.authenticated);
    EXPECT_EQ(agent.account, c.account);
  }
}

TEST_F(Detection, AFailingVersionRunLeavesTheVersionUnknown) {
  struct Case {
    std::string body;
    std::optional<std::string> version;
  };
  // A version is lost by a nonzero exit, by invalid UTF-8, by output with blank lines only, and by
  // text that goes to standard error. The last row skips the blank line and trims the next one to
  // "3.4.5".
  const std::vector<Case> cases = {
      {"echo 1.2.3; exit 1", std::nullopt}, {"printf '1.2\\377\\n'", std::nullopt}, {"printf '\\n\\n'", std::nullopt},
      {"echo 'v1' >&2", std::nullopt},      {"printf '  \\n 3.4.5 \\n'", "3.4.5"},
  };
  const AgentDef& kimi = *agent_def_find("kimi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    folder_.program("kimi", c.body);
    DetectedAgent agent = detector_.detect_one(kimi);
    EXPECT_TRUE(agent.available);
    EXPECT_EQ(agent.version, c.version);
    // Kimi has no status command, so the sign-in state is unknown rather than false.
    EXPECT_EQ(agent.authenticated, std::nullopt);
  }
}

TEST_F(Detection, ProgramsRunWithTheSearchPathAsPath) {
  ::setenv("PATH", "/nowhere", 1);
  // The program prints its own PATH as its version, which brings the child's environment back into
  // the record. With this process's PATH set to /nowhere, an inherited value would show.
  folder_.program("kimi", "echo \"$PATH\"");
  // Version texts are cut to 80 characters, so this holds only while the folder's search path is
  // no longer than that.
  EXPECT_EQ(detector_.detect_one(*agent_def_find("kimi")).version, folder_.search_path());
}

TEST_F(Detection, CursorUnderItsGenericNameOnlyWhenItsAboutAnswerNamesIt) {
  struct Case {
    std::string about_answer;
    bool available;
  };
  // The answer counts on either output and in any letter case, but it needs exit status 0: the
  // last row has the right words and still fails.
  const std::vector<Case> cases = {
      {"echo 'Cursor Agent 2025.09'", true},
      {"echo 'About CURSOR' >&2", true},
      {"echo 'some other agent'", false},
      {"echo 'Cursor Agent'; exit 1", false},
  };
  const AgentDef& cursor = *agent_def_find("cursor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about_answer);
    // One script serves both questions: the case for "about" varies per row, while the version
    // stays the same.
    folder_.program("agent", "case \"$1\" in\n  about) " + c.about_answer + " ;;\n  --version) echo 1.0 ;;\nesac");
    // Empties the log, so that the first start seen below belongs to this detection.
    folder_.take_log();
    DetectedAgent agent = detector_.detect_one(cursor);
    EXPECT_EQ(agent.available, c.available);
    std::vector<std::string> starts = folder_.take_log();
    ASSERT_FALSE(starts.empty());
    // The check has to come before any other run, since until then the program could be a
    // different agent with the same name.
    EXPECT_EQ(starts.front(), "agent about");
    if (c.available) {
      EXPECT_EQ(agent.path, (folder_.bin() / "agent").string());
      // Found again from the cache: only the about check runs.
      EXPECT_EQ(detector_.detect_all(false)[3], agent);
      // The lookup locates the program again, and that repeats the check. The version and status
      // runs are the ones the cache saves.
      EXPECT_EQ(folder_.take_log(), std::vector<std::string>{"agent about"});
    }
  }
}

TEST_F(Detection, ACursorThatCannotStartIsFoundButNotSignedIn) {
  // The script names a shell that does not exist, so the file is there but cannot be run.
  folder_.program("cursor-agent", "exit 0", (folder_.root() / "no-such-shell").string());
  DetectedAgent agent = detector_.detect_one(*agent_def_find("cursor"));
  EXPECT_TRUE(agent.available);
  EXPECT_EQ(agent.path, (folder_.bin() / "cursor-agent").string());
  // Locating succeeds by the file alone, so a failed start costs only the version.
  EXPECT_EQ(agent.version, std::nullopt);
  // A check that did not start is not a success, and so reads as false rather than unknown.
  EXPECT_EQ(agent.authenticated, false);
  EXPECT_EQ(agent.stream, "acp-json-rpc");
}

TEST_F(Detection, AReplacedProgramIsDetectedAgainWithoutForce) {
  folder_.install_all();
  std::vector<DetectedAgent> expected = standard_records(folder_);
  ASSERT_EQ(detector_.detect_all(false), expected);
  // Drops the starts of the first detection, so that the log below holds those of the second call
  // alone.
  folder_.take_log();

  // The new text changes the file's size or time, so the stored identity no longer matches and the
  // entry is passed over.
  folder_.program("qwen", "[ \"$1\" = --version ] && echo 0.1.0-updated");
  // Index 6 is qwen's place in the table order.
  expected[6].version = "0.1.0-updated";
  EXPECT_EQ(detector_.detect_all(false), expected);
  // One start in total: the other eight agents still come from the cache.
  EXPECT_EQ(folder_.take_log(), std::vector<std::string>{"qwen --version"});
}

TEST_F(Detection, AMissingProgramIsReportedAndLeavesTheCache) {
  folder_.install_all();
  ASSERT_EQ(detector_.detect_all(false), standard_records(folder_));
  const AgentDef& kimi = *agent_def_find("kimi");
  const fs::path program = folder_.bin() / "kimi";
  // Time and contents are saved before the removal, since both are needed to put back a file that
  // looks the same.
  const auto modified = fs::last_write_time(program);
  // Makes sure that there is an entry to lose; without it the last check would pass for the wrong
  // reason.
  ASSERT_TRUE(detector_.cache_lookup(kimi, MonotonicClock::now()).has_value());

  std::string text;
  {
    std::ifstream in(program);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(program);
  std::vector<DetectedAgent> expected = standard_records(folder_);
  // Index 4 is kimi. The record is spelled out in full, so every member of a missing agent is
  // checked.
  expected[4] = DetectedAgent{"kimi", "Kimi CLI", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""};
  EXPECT_EQ(detector_.detect_all(false), expected);

  // The same file put back unchanged would match the old entry, had it been
  // kept.
  std::ofstream(program) << text;
  // The newly written file is not executable by itself.
  fs::permissions(program, fs::perms(0755));
  // Path, size and modification time now equal those of the old entry, so an empty lookup can only
  // mean that the entry was removed.
  fs::last_write_time(program, modified);
  EXPECT_EQ(detector_.cache_lookup(kimi, MonotonicClock::now()), std::nullopt);
}

TEST_F(Detection, StaleAnswersComeAtOnceAndOneBackgroundRefreshRenewsThem) {
  folder_.install_all();
  const std::vector<DetectedAgent> first = standard_records(folder_);
  ASSERT_EQ(detector_.detect_all(false), first);
  folder_.take_log();

  // Still fresh just before ten minutes.
  advance(std::chrono::seconds(599));
  // At 599 seconds the entries are below the limit of 600, so no refresh may be started.
  EXPECT_EQ(detector_.detect_all(false), first);
  EXPECT_FALSE(detector_.background_refresh_running());

  // Past ten minutes: the old answers, and a refresh behind them that the
  // hold file keeps running.
  std::ofstream(folder_.root() / "hold").flush();
  // The offset is now 599 + 2 = 601 seconds, past the limit for each entry stored so far.
  advance(std::chrono::seconds(2));
  folder_.program("kimi", "[ \"$1\" = --version ] && echo 'kimi, version 0.43.0-next'");
  const AgentDef& copilot = *agent_def_find("copilot");
  // The lookup must use the moved clock; with the real one the entry would still look fresh.
  std::optional<CachedDetection> before = detector_.cache_lookup(copilot, clock_now());
  ASSERT_TRUE(before.has_value());
  EXPECT_FALSE(before->fresh);

  std::vector<DetectedAgent> stale = first;
  stale[4].version = "kimi, version 0.43.0-next";  // a changed file is detected at once
  // The call waits for kimi alone, whose file changed. The other eight come back stale from the
  // cache while the hold file is in place.
  EXPECT_EQ(detector_.detect_all(false), stale);
  EXPECT_TRUE(detector_.background_refresh_running());
  // Reads the log file directly instead of taking it, so the entries remain for the count at the
  // end. Seeing copilot's start proves that the refresh is really under way.
  ASSERT_TRUE(wait_until([&] {
    std::ifstream log(folder_.root() / "starts.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return all.find("copilot --version") != std::string::npos;
  }));
  // A call during the refresh answers from the cache and starts no second
  // refresh.
  EXPECT_EQ(detector_.detect_all(false), stale);
  // Lets the waiting programs go on, so that the refresh can end.
  fs::remove(folder_.root() / "hold");
  // Also needed for the fixture: the refresh uses sources that point into it and must have ended
  // before it is destroyed.
  ASSERT_TRUE(wait_until([&] { return !detector_.background_refresh_running(); }));

  // One refresh: every stale agent once; kimi, whose file changed, was
  // detected by the call itself and not again.
  EXPECT_EQ(sorted(folder_.take_log()), kStandardStarts);

  std::optional<CachedDetection> after = detector_.cache_lookup(copilot, clock_now());
  ASSERT_TRUE(after.has_value());
  // Fresh at the moved clock, so the entry was stored again by the refresh and not just kept.
  EXPECT_TRUE(after->fresh);
  EXPECT_EQ(detector_.detect_all(false), stale);
  EXPECT_EQ(folder_.take_log(), std::vector<std::string>{});
  // With every entry renewed, the call finds nothing stale and starts no further refresh.
  EXPECT_FALSE(detector_.background_refresh_running());
}

// Shows that the search path is rediscovered only on force, through the process-wide detector. Two
// folders hold a different claude, and a file that the login shell reads decides which folder is
// the path, so the reported version tells which path was used.
TEST(DetectionSearchPath, ForceRediscoversTheLoginShellPathBeforeLocating) {
  StandInFolder folder;
  const fs::path second = folder.root() / "second";
  fs::create_directories(second);
  folder.program("claude", "[ \"$1\" = --version ] && echo 1.0.0-first");
  std::ofstream(second / "claude") << "#!/bin/sh\n[ \"$1\" = --version ] && echo 2.0.0-second\n";
  fs::permissions(second / "claude", fs::perms(0755));

  // A login shell whose PATH is whatever the test last wrote.
  const fs::path path_file = folder.root() / "login-path";
  std::ofstream(path_file) << folder.bin().string();
  const fs::path shell = folder.root() / "login-shell";
  // The script prints the path between two markers and ignores its arguments. It reads the file at
  // each start, so a later change is seen at the next discovery, and calls cat by its full path so
  // as not to depend on PATH.
  std::ofstream(shell) << "#!/bin/sh\nprintf '__ZARP_AGENT_PATH__%s__ZARP_AGENT_PATH__' \"$(/bin/cat '"
                       << path_file.string() << "')\"\n";
  fs::permissions(shell, fs::perms(0755));
  ::setenv("SHELL", shell.c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);

  const AgentDef& claude = *agent_def_find("claude");
  // Forced, so that the shell set just above is asked now, whatever path the process may have
  // cached before.
  std::vector<DetectedAgent> agents = agent_detect_all(true);
  ASSERT_EQ(agents.size(), agent_defs().size());
  EXPECT_EQ(agents[0].path, (folder.bin() / "claude").string());
  EXPECT_EQ(agents[0].version, "1.0.0-first");

  std::ofstream(path_file, std::ios::trunc) << second.string();
  // The path file has changed, but without force the earlier path still holds and the first
  // program is reported.
  EXPECT_EQ(agent_detect_all(false)[0].version, "1.0.0-first");
  agents = agent_detect_all(true);
  // After the forced call both path and version come from the second folder, so the path was
  // renewed before the program was located.
  EXPECT_EQ(agents[0].path, (second / "claude").string());
  EXPECT_EQ(agents[0].version, "2.0.0-second");
  EXPECT_TRUE(detection_cache_lookup(claude, MonotonicClock::now()).has_value());
  // The search path is a single folder that holds only claude, so all other agents must be plain
  // missing records with no cache entry.
  for (std::size_t i = 1; i < agents.size(); ++i) {
    EXPECT_EQ(agents[i], detected_agent_missing(agent_defs()[i].id, agent_defs()[i].name));
    EXPECT_EQ(detection_cache_lookup(agent_defs()[i], MonotonicClock::now()), std::nullopt);
  }
}

}  // namespace
}  // namespace zarp::agent
