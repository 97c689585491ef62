#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "zarp/agent/watch/watch.h"

namespace zarp::agent::watch {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRun = "run-1";
constexpr const char* kNoSummary = "建议缺少摘要";

// The tool server's naming of its read tools, in its three forms.
std::optional<std::string> read_tool_of(std::string_view name) {
  // Both prefixes are tried in turn, so "mcp__zarpcalendar__read_note" and
  // "zarpcalendar_read_note" both become "read_note". The listing form "zarpcalendar-read_note:
  // read_note" matches neither and is cut after its ": " below.
  for (std::string_view prefix : {"mcp__zarpcalendar__", "zarpcalendar_"}) {
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  }
  if (const auto colon = name.find(": "); name.starts_with("zarpcalendar-") && colon != std::string_view::npos) {
    name = name.substr(colon + 2);
  }
  if (name == "read_note" || name == "read_schedule") return std::string(name);
  return std::nullopt;
}

ToolServerRules rules() {
  ToolServerRules r;
  r.is_read_tool = [](std::string_view name) { return read_tool_of(name).has_value(); };
  r.is_app_tool = [](std::string_view name) {
    // Read tools count as app tools too, so the watcher has to test is_read_tool first; otherwise
    // a read request would be checked as a proposal.
    return read_tool_of(name).has_value() || name == "mcp__zarpcalendar__propose_blocks";
  };
  r.read_tool_call = [](std::string_view tool, const Json& args) -> Result<Json> {
    // Two ways to fail: a missing id makes the call itself fail, while "broken" gives a call that
    // succeeds but whose result says isError. The watcher must refuse both without asking the
    // user.
    if (tool == "read_note" && !(args.is_object() && args.contains("id"))) return fail("缺少 id");
    if (tool == "read_schedule" && args.is_object() && args.contains("broken")) {
      return Json{{"isError", true}, {"content", Json::array()}};
    }
    return Json{{"content", Json::array()}};
  };
  r.proposal_from_json = [](const Json& value) -> Result<AgentProposal> {
    // The checks run in this order because value["summary"] on a const Json needs an object that
    // has the key. The sequence is not set here; the watcher numbers accepted proposals.
    if (!value.is_object() || !value.contains("summary") || !value["summary"].is_string()) return fail(kNoSummary);
    AgentProposal p;
    p.summary = value["summary"].get<std::string>();
    return p;
  };
  return r;
}

// A file that cannot be opened reads as an empty string, so comparing with "true" or "false" also
// proves that the answer exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void append(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string request_json(std::string_view tool, const Json& input) {
  // The option ids matter: the watcher writes "true" only when the chosen option is "allow", and
  // "false" for anything else.
  return dump_json(
      Json{{"toolCall", {{"name", tool}, {"title", "调用工具"}, {"rawInput", input}}},
           {"options", Json::array({Json{{"optionId", "allow"}, {"name", "允许"}, {"kind", "allow_once"}},
                                    Json{{"optionId", "reject"}, {"name", "拒绝"}, {"kind", "reject_once"}}})}});
}

class SideChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-watch-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why the pattern is a mutable string; afterwards
    // it holds the folder's real name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "answers");
  }
  // Table tests also call this and SetUp between cases to get an empty folder. The other fixture
  // members survive that, so those tests reset the events and signals they depend on themselves.
  void TearDown() override { fs::remove_all(folder_); }

  SideChannelInput input() {
    SideChannelInput in;
    in.run_id = kRun;
    in.proposals_file = folder_ / "proposals.jsonl";
    in.emit = [this](AgentEvent event) {
      // The watcher may emit from its own thread while the test thread reads the events, so both
      // sides take the lock.
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    };
    in.touch = [this](const std::string& run) {
      std::lock_guard lock(mutex_);
      touched_.push_back(run);
    };
    in.pending = &pending_;
    // The pointer is copied now. A test that replaces signals_ must do it before calling input(),
    // or the watcher keeps looking at the old flags.
    in.signals = signals_;
    in.rules = rules();
    // Returns at once, so the polling loop goes through its waits without real delay.
    in.sleep = [](std::chrono::milliseconds) {};
    return in;
  }

  std::vector<AgentEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits for the user to be asked; the id the question is answered by.
  std::string asked_request_id() {
    // Polls without a time limit, so it suits only requests that are sure to reach the user.
    for (;;) {
      for (const AgentEvent& event : events())
        if (const auto* asked = std::get_if<ApprovalRequestEvent>(&event)) return asked->request_id;
      std::this_thread::yield();
    }
  }

  // "proposal:<sequence>:<summary>" or "error:<message>" for each event.
  std::vector<std::string> proposal_trace() {
    std::vector<std::string> trace;
    for (const auto& event : events()) {
      if (const auto* p = std::get_if<ProposalEvent>(&event)) {
        trace.push_back("proposal:" + std::to_string(p->proposal.sequence) + ":" + p->proposal.summary);
      } else if (const auto* e = std::get_if<ErrorEvent>(&event)) {
        trace.push_back("error:" + e->message);
      }
    }
    return trace;
  }

  fs::path folder_;
  PendingPermissions pending_;
  std::shared_ptr<AttemptSignals> signals_ = std::make_shared<AttemptSignals>();
  std::mutex mutex_;
  std::vector<AgentEvent> events_;
  std::vector<std::string> touched_;
};

// With not_asked the watcher has to settle the request by itself; the other values say how an open
// question ends.
enum class User { not_asked, allows, rejects, stops_the_run };

TEST_F(SideChannel, ApprovalRequestsAreCheckedAskedAndAnsweredInTheAnswersFolder) {
  struct Case {
    const char* label;
    std::string tool;
    Json input;
    User user;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"proposal allowed", "mcp__zarpcalendar__propose_blocks", Json{{"summary", "晨跑"}}, User::allows, "true"},
      {"proposal rejected", "mcp__zarpcalendar__propose_blocks", Json{{"summary", "晨跑"}}, User::rejects, "false"},
      {"question given up", "mcp__zarpcalendar__propose_blocks", Json{{"summary", "晨跑"}}, User::stops_the_run,
       "false"},
      {"proposal that fails its checks", "mcp__zarpcalendar__propose_blocks", Json{{"title", "x"}}, User::not_asked,
       "false"},
      {"read tool allowed", "mcp__zarpcalendar__read_note", Json{{"id", "n1"}}, User::allows, "true"},
      {"read tool that fails", "mcp__zarpcalendar__read_note", Json::object(), User::not_asked, "false"},
      {"read tool reporting isError", "mcp__zarpcalendar__read_schedule", Json{{"broken", true}}, User::not_asked,
       "false"},
      {"read tool in the short form", "zarpcalendar_read_note", Json{{"id", "n1"}}, User::not_asked, "false"},
      {"read tool in the listing form", "zarpcalendar-read_note: read_note", Json{{"id", "n1"}}, User::not_asked,
       "false"},
      {"foreign tool", "Bash", Json{{"command", "rm -rf ~"}}, User::not_asked, "false"},
      {"no tool name", "", Json(nullptr), User::not_asked, "false"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    events_.clear();
    // Signal flags never go back to false, so the case that interrupts its attempt would otherwise
    // end the next case's question at once.
    signals_ = std::make_shared<AttemptSignals>();
    const std::string id = "r" + std::to_string(n++);
    write(folder_ / ("approval-" + id + ".request.json"), request_json(c.tool, c.input));
    SideChannelWatcher watcher(input());

    Result<bool> outcome = false;
    std::atomic<bool> passed{false};
    // pass() does not return while a question is open, so it needs its own thread. The loop below
    // waits until it has either finished or both registered and announced a question.
    std::thread pass([&] {
      outcome = watcher.pass();
      passed.store(true);
    });
    while (!passed.load() && (!pending_.has_run(kRun) || events().empty())) std::this_thread::yield();
    if (c.user == User::not_asked && !passed.load()) {
      ADD_FAILURE() << "the user was asked";
      // Gives up the unexpected question so that pass() can return and the join below does not
      // hang.
      signals_->interrupted.store(true);
    }
    if (c.user != User::not_asked) {
      ASSERT_FALSE(passed.load()) << "the user was not asked";
      // The question is known to the front end by the id its event carries.
      const auto asked = events();
      ASSERT_FALSE(asked.empty());
      const auto* request = std::get_if<ApprovalRequestEvent>(&asked.front());
      ASSERT_NE(request, nullptr);
      ASSERT_TRUE(pending_.contains(request->request_id));
      if (c.user == User::stops_the_run) {
        // Interrupting the attempt is the third way out of a question; it counts as a refusal and
        // writes "false".
        signals_->interrupted.store(true);
      } else {
        ASSERT_TRUE(pending_.respond(kRun, request->request_id, {c.user == User::allows ? "allow" : "reject"}));
      }
    }
    pass.join();
    ASSERT_TRUE(outcome);
    // True means that a request was answered, whether the answer was "true" or "false".
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(pending_.has_run(kRun));
    EXPECT_EQ(read_file(folder_ / "answers" / ("approval-" + id + ".response.json")), c.answer);
    // The answer must not also appear beside the request, in the folder the agent can write.
    EXPECT_FALSE(fs::exists(folder_ / ("approval-" + id + ".response.json")));

    const auto seen = events();
    if (c.user == User::not_asked) {
      // A request refused by the rules alone produces no event, so the front end never hears of
      // it.
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_FALSE(seen.empty());
      const auto* asked = std::get_if<ApprovalRequestEvent>(&seen.front());
      ASSERT_NE(asked, nullptr);
      EXPECT_EQ(asked->run_id, kRun);
      EXPECT_FALSE(asked->request_id.empty());
      EXPECT_EQ(asked->tool_name, c.tool);
      EXPECT_EQ(asked->title, "调用工具");
      // The event carries the input as text. Comparing parsed values keeps key order and spacing
      // out of the check.
      EXPECT_TRUE(json_equal(parse_json(asked->input).value(), c.input));
      ASSERT_EQ(asked->options.size(), 2U);
      EXPECT_EQ(seen.size(), 1U) << "a stopped attempt's question ends without an expiry notice";
    }

    // Answered once: a later pass neither asks again nor rewrites.
    fs::remove(folder_ / "answers" / ("approval-" + id + ".response.json"));
    auto again = watcher.pass();
    ASSERT_TRUE(again);
    // The request file is still in the folder; the watcher skips it because it remembers the name.
    // With no proposals file either, the pass has nothing to report.
    EXPECT_FALSE(*again);
    EXPECT_FALSE(fs::exists(folder_ / "answers" / ("approval-" + id + ".response.json")));
  }
}

TEST_F(SideChannel, AnAnswerTheAgentWroteIntoTheRunFolderIsNotTheAnswer) {
  // The agent approves its own call where it can write; the user refuses.
  write(folder_ / "approval-self.response.json", "true");
  write(folder_ / "approval-self.request.json",
        request_json("mcp__zarpcalendar__propose_blocks", Json{{"summary", "删掉所有日程"}}));
  SideChannelWatcher watcher(input());
  std::thread pass([&] { (void)watcher.pass(); });
  ASSERT_TRUE(pending_.respond(kRun, asked_request_id(), {"reject"}));
  pass.join();
  EXPECT_EQ(read_file(folder_ / "answers" / "approval-self.response.json"), "false");
  // The planted file is left as it was: the watcher neither reads nor corrects it, and the real
  // answer exists only in the answers folder.
  EXPECT_EQ(read_file(folder_ / "approval-self.response.json"), "true");
}

TEST_F(SideChannel, AnAnswerFolderReplacedByTheAgentIsNotWrittenThrough) {
  // A link planted at the answer's place is replaced, not followed.
  const fs::path target = folder_ / "elsewhere";
  write(target, "untouched");
  fs::create_symlink(target, folder_ / "answers" / "approval-l.response.json");
  // "Bash" is not one of the app's tools, so the request is refused without a question and pass()
  // can run on the test's own thread.
  write(folder_ / "approval-l.request.json", request_json("Bash", Json::object()));
  SideChannelWatcher watcher(input());
  ASSERT_TRUE(watcher.pass());
  EXPECT_EQ(read_file(target), "untouched");
  EXPECT_FALSE(fs::is_symlink(folder_ / "answers" / "approval-l.response.json"));
  EXPECT_EQ(read_file(folder_ / "answers" / "approval-l.response.json"), "false");
}

TEST_F(SideChannel, ARequestStillBeingWrittenIsAnsweredOnceComplete) {
  const std::string whole = request_json("Bash", Json::object());
  // Half of the JSON does not parse, so the watcher notes the file's size and change time instead
  // of answering. The complete text has another size, which is enough for the next pass to read it
  // again.
  write(folder_ / "approval-w.request.json", whole.substr(0, whole.size() / 2));
  SideChannelWatcher watcher(input());
  auto first = watcher.pass();
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);
  EXPECT_FALSE(fs::exists(folder_ / "answers" / "approval-w.response.json"));
  write(folder_ / "approval-w.request.json", whole);
  auto second = watcher.pass();
  ASSERT_TRUE(second);
  EXPECT_TRUE(*second);
  EXPECT_EQ(read_file(folder_ / "answers" / "approval-w.response.json"), "false");
}

// A request larger than anything the tool server writes (here a sparse file
// of a gigabyte, which costs no disk) is refused without being read; one
// that does not parse is read again only once it changed.
TEST_F(SideChannel, RequestFilesAreReadWithinABoundAndOnlyWhenChanged) {
  const fs::path huge = folder_ / "approval-h.request.json";
  { std::ofstream(huge) << "{"; }
  // Far above the limit of 65 MiB, so the size alone decides.
  fs::resize_file(huge, 1ull << 30);
  const std::string whole = request_json("Bash", Json::object());
  const fs::path broken = folder_ / "approval-b.request.json";
  // Blanks do not parse, and there are exactly as many as the valid request has bytes. Overwriting
  // them later keeps the size, which leaves the change time as the only difference the watcher
  // could notice.
  write(broken, std::string(whole.size(), ' '));
  struct stat before {};
  ASSERT_EQ(::stat(broken.c_str(), &before), 0);

  SideChannelWatcher watcher(input());
  auto first = watcher.pass();
  ASSERT_TRUE(first);
  // True because of the oversized request, which was answered; the unparsed one does not count as
  // activity.
  EXPECT_TRUE(*first);
  EXPECT_EQ(read_file(folder_ / "answers" / "approval-h.response.json"), "false");
  EXPECT_FALSE(fs::exists(folder_ / "answers" / "approval-b.response.json"));

  // The same size and change time: not read again, so not answered yet.
  write(broken, whole);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, broken.c_str(), times, 0), 0);
  ASSERT_TRUE(watcher.pass());
  EXPECT_FALSE(fs::exists(folder_ / "answers" / "approval-b.response.json"));
  // Changed: read and answered.
  const timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, 0}};
  // Moves only the change time, one second on, and leaves the access time alone. The recorded
  // stamp no longer matches, so the file is read.
  ASSERT_EQ(::utimensat(AT_FDCWD, broken.c_str(), later, 0), 0);
  ASSERT_TRUE(watcher.pass());
  EXPECT_EQ(read_file(folder_ / "answers" / "approval-b.response.json"), "false");
}

TEST_F(SideChannel, ProposalLinesAreReportedOnceEachInOrder) {
  struct Case {
    const char* label;
    std::vector<std::string> chunks;  // appended before one pass each
    std::vector<std::string> trace;   // the events after all passes
    bool interrupted;
  };
  const std::string a = R"({"summary":"甲"})";
  const std::string b = R"({"summary":"乙"})";
  const std::string bad = R"({"title":"无摘要"})";
  // The character takes three bytes in UTF-8, and the case below cuts after the first. That chunk
  // is not valid UTF-8, so the watcher keeps its offset and reads the same bytes again. The half
  // line {"summa of the first case is valid, so it is consumed and held until its newline arrives.
  const std::string jia = "甲";
  const std::vector<Case> cases = {
      {"a line in two halves", {a.substr(0, 7), a.substr(7) + "\n"}, {"proposal:0:甲"}, false},
      {"a character cut in two",
       {R"({"summary":")" + jia.substr(0, 1), jia.substr(1) + "\"}\n"},
       {"proposal:0:甲"},
       false},
      {"blank and broken lines take no number",
       {a + "\n\n   \nnot json\n" + b + "\n"},
       {"proposal:0:甲", "proposal:1:乙"},
       false},
      {"numbers run on across passes", {a + "\n", "", b + "\r\n"}, {"proposal:0:甲", "proposal:1:乙"}, false},
      {"a refused line stops the batch",
       {a + "\n" + bad + "\n" + b + "\n"},
       {"proposal:0:甲", std::string("error:") + kNoSummary},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    events_.clear();
    touched_.clear();
    signals_ = std::make_shared<AttemptSignals>();
    SideChannelWatcher watcher(input());
    std::optional<std::string> failure;
    // One pass per chunk, as if the writer had been caught between two writes. The loop stops at a
    // failure, since a refused proposal ends the watch.
    for (const std::string& chunk : c.chunks) {
      append(folder_ / "proposals.jsonl", chunk);
      auto pass = watcher.pass();
      if (!pass) {
        failure = pass.error();
        break;
      }
    }
    EXPECT_EQ(proposal_trace(), c.trace);
    EXPECT_EQ(signals_->interrupted.load(), c.interrupted);
    EXPECT_EQ(failure.has_value(), c.interrupted);
    if (failure) {
      EXPECT_EQ(*failure, kNoSummary);
    }
    // Set by a refused proposal as well as by an accepted one, and each case has at least one of
    // them.
    EXPECT_TRUE(signals_->tool_used.load());
    // The run is touched once for each accepted or refused line. Blank lines and lines that are
    // not JSON give no sign of life: the case with five lines touches twice.
    EXPECT_EQ(touched_.size(), c.trace.size());
    // Nothing is announced twice.
    if (!failure) {
      ASSERT_TRUE(watcher.pass());
      // The offset now stands at the end of the file, so another pass finds no new bytes.
      EXPECT_EQ(proposal_trace(), c.trace);
    }
  }
}

// The agent writes the run folder: a proposals "file" it made a FIFO, or a
// link to proposals somewhere else, neither holds the watcher nor counts.
TEST_F(SideChannel, AProposalsFifoOrLinkIsNeitherWaitedOnNorRead) {
  // Lies outside the run folder, so TearDown does not remove it; the test deletes it at the end.
  // Its line is a valid proposal, so an empty trace proves that the link was not followed.
  const fs::path elsewhere = folder_.parent_path() / "elsewhere.jsonl";
  append(elsewhere, R"({"summary":"甲"})"
                    "\n");
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to another file", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    events_.clear();
    c.plant(folder_ / "proposals.jsonl");
    SideChannelWatcher watcher(input());
    // Opening a FIFO for reading normally blocks until a writer appears. Running the pass on
    // another thread lets the test put a limit on the wait.
    auto pass = std::async(std::launch::async, [&] { return watcher.pass(); });
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Checks only that the pass did not fail: a proposals file that cannot be used is treated as
    // nothing new, not as an error.
    EXPECT_TRUE(pass.get());
    EXPECT_TRUE(proposal_trace().empty());
  }
  fs::remove(elsewhere);
}

TEST_F(SideChannel, TheEndedAttemptGetsOneLastPassWithoutAnsweringRequests) {
  write(folder_ / "approval-late.request.json", request_json("Bash", Json::object()));
  append(folder_ / "proposals.jsonl", R"({"summary":"甲"})"
                                      "\n"
                                      R"({"summary":"乙"})"
                                      "\n");
  // Set before the start, so the first pass is already the last one. It still reads the proposals
  // but skips the approval requests.
  signals_->ended.store(true);
  auto result = run_side_channel_watch(input());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 2U);
  EXPECT_EQ((*result)[1].sequence, 1);
  EXPECT_EQ((*result)[1].summary, "乙");
  EXPECT_FALSE(fs::exists(folder_ / "answers" / "approval-late.response.json"));
}

TEST_F(SideChannel, TheWatcherRunsUntilTheAttemptEndsOrIsInterrupted) {
  // Interrupted before it starts: nothing is read.
  append(folder_ / "proposals.jsonl", R"({"summary":"甲"})"
                                      "\n");
  signals_->interrupted.store(true);
  auto early = run_side_channel_watch(input());
  ASSERT_TRUE(early);
  EXPECT_TRUE(early->empty());
  EXPECT_TRUE(events().empty());

  // A running watcher: lines written while it polls are reported; the end
  // of the attempt returns them all, the late line included.
  signals_ = std::make_shared<AttemptSignals>();
  // Called after signals_ was replaced, because the input copies the pointer. The new watcher
  // starts at the beginning of the file, so the line left from the first half becomes proposal 0.
  auto in = input();
  int sleeps = 0;
  // Runs on the watcher's own thread between two passes, so it changes the files at known moments
  // and needs no lock.
  in.sleep = [&](std::chrono::milliseconds) {
    ++sleeps;
    if (sleeps == 1)
      append(folder_ / "proposals.jsonl", R"({"summary":"乙"})"
                                          "\n");
    if (sleeps == 30) {
      append(folder_ / "proposals.jsonl", R"({"summary":"丙"})"
                                          "\n");
      // The line is written before the flag is set. The loop leaves its wait when it sees the flag
      // and makes one more pass, which picks the line up.
      signals_->ended.store(true);
    }
  };
  auto result = run_side_channel_watch(std::move(in));
  ASSERT_TRUE(result);
  EXPECT_EQ(proposal_trace(), (std::vector<std::string>{"proposal:0:甲", "proposal:1:乙", "proposal:2:丙"}));
  EXPECT_EQ(result->size(), 3U);
}

TEST_F(SideChannel, AnInterruptedWatcherStopsWithoutALastPass) {
  auto in = input();
  int sleeps = 0;
  in.sleep = [&](std::chrono::milliseconds) {
    if (++sleeps == 1) {
      append(folder_ / "proposals.jsonl", R"({"summary":"甲"})"
                                          "\n");
      // The first pass found no file, and the line arrives together with the interruption. Unlike
      // a normal end, this returns without another pass, so the line stays unread and the result
      // is empty but not a failure.
      signals_->interrupted.store(true);
    }
  };
  auto result = run_side_channel_watch(std::move(in));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(proposal_trace().empty());
}

}  // namespace
}  // namespace zarp::agent::watch
