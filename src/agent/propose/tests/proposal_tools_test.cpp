// The one validation of the proposal tools, its line form read back, and the
// proposal at the end of a run's reply, asked about through a real
// pending-permissions table.
#include "zarp/agent/propose/proposal_tools.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "snapshot_files.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/testing/json.h"

namespace zarp::agent::propose {
namespace {

using zarp::test_support::j;

// Repeats one JSON element inside brackets, with a comma before each copy but the first: many("1",
// 3) gives [1,1,1], and a count of 0 gives []. The element is pasted in as it stands, so it must
// already be valid JSON text.
std::string many(std::string_view element, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(element);
  return out + "]";
}

// A block that passes on its own, 07:00 to 07:30 (minutes 420 to 450). Repeating it 25 times
// therefore leaves the count as the one reason for refusal, and 24 identical copies passing shows
// that duplicates are not refused.
constexpr const char* kBlock = R"({"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450})";

// Each row is a whole tool call and the first failure it meets. A summary without changes counts
// as empty, and so does a call that is no object, while a list field of another type, null
// included, is refused by name. Item failures get a position counted from 1: in ["local-1"," ",""]
// the blank second id is reported and the third is not reached. One id may not be both changed and
// deleted, nor deleted both singly and as a series.
TEST(ProposalToolCall, ListsTheirLimitsAndTheWrappingOfItemFailures) {
  const std::string snapshot = snapshot_file("schedule.json");
  struct Case {
    std::string arguments;
    // The exact message expected; empty means the call must be accepted.
    std::string failure;
  };
  const std::vector<Case> cases{
      {"{}", errors::kEmptyProposal},
      {"[1]", errors::kEmptyProposal},
      {R"("propose")", errors::kEmptyProposal},
      {R"({"summary":"只有摘要","blocks":[],"recurringDeletes":[]})", errors::kEmptyProposal},
      {R"({"blocks":null})", "blocks 必须是数组"},
      {R"({"blocks":[],"updates":{}})", "updates 必须是数组"},
      {R"({"deletes":"x"})", "deletes 必须是数组"},
      {R"({"recurringDeletes":{"id":"x","scope":"all"}})", "recurringDeletes 必须是数组"},
      {R"({"taskUpdates":"t1"})", "taskUpdates 必须是数组"},
      {R"({"blocks":)" + many(kBlock, 24) + "}", ""},
      {R"({"blocks":)" + many(kBlock, 25) + "}", "一次最多提交 24 个日程"},
      // The count is refused before any element is looked at.
      {R"({"updates":)" + many("1", 25) + "}", "一次最多修改 24 个日程"},
      {R"({"deletes":)" + many("1", 25) + "}", "一次最多删除 24 个日程"},
      {R"({"recurringDeletes":)" + many("1", 25) + "}", "一次最多取消 24 个重复系列"},
      {R"({"noteUpdates":)" + many("1", 25) + "}", "一次最多提交 24 个笔记修改"},
      {R"({"blocks":[)" + std::string(kBlock) + R"(,{"title":"x","date":"2025-03-10","startMin":1,"endMin":1441}]})",
       "第 2 个日程：时间要落在 0 点到 24 点之间"},
      {R"({"updates":[{"id":"local-1"}]})", "第 1 个修改：至少改一个字段"},
      {R"({"deletes":["local-1"," ",""]})", "第 2 个删除缺少 id"},
      {R"({"deletes":[7]})", "第 1 个删除缺少 id"},
      {R"({"deletes":[")" + std::string(2049, 'd') + R"("]})", "第 1 个删除的 id 过长"},
      {R"({"recurringDeletes":[["x","never"]]})", errors::kRecurringDeleteValues},
      {R"({"projects":[{"name":""}]})", "第 1 个新项目：项目名需要 1 到 60 个字"},
      {R"({"updates":[{"id":"local-1","title":"x"}],"deletes":["local-1"]})", errors::kUpdateAndDelete},
      {R"({"deletes":["plain"],"recurringDeletes":[["plain","all"]]})", errors::kUpdateAndDelete},
      // Blocks are checked before deletes: a bad block hides a bad delete.
      {R"({"deletes":[""],"blocks":[{"title":""}]})", "第 1 个日程：标题需要 1 到 80 个字"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 120 bytes because the rows with 24 or 25 elements, or the id of 2049
    // letters, would bury the message.
    SCOPED_TRACE(c.arguments.substr(0, 120));
    auto proposal = proposal_tool_call(j(c.arguments), snapshot);
    // The streamed error() is evaluated only when the expectation fails, so it is not read from an
    // accepted proposal. These checks do not end the test, so the later rows still run.
    if (c.failure.empty()) EXPECT_TRUE(proposal) << proposal.error();
    else if (proposal) ADD_FAILURE() << "accepted";
    else EXPECT_EQ(proposal.error(), c.failure);
  }
}

// Validation must be idempotent on its own output: what proposal_json_write produces is fed back
// through proposal_tool_call and has to give the same text.
TEST(ProposalToolCall, TheLineItWritesIsAcceptedAgainAsItStands) {
  const std::string snapshot = snapshot_file("schedule.json");
  // The input is deliberately untidy: padded title, summary and delete id, a block without a
  // category, a note without a body, a recurring delete as a pair, and an unknown key.
  const Json arguments = j(R"({
    "summary": "  把下周的晨跑、周报和搬家准备都排进日历里，再顺手整理一下笔记清单和项目  ",
    "blocks": [{"title": " 晨跑 ", "date": "2025-03-10", "startMin": 420, "endMin": 450, "repeat": "week"}],
    "updates": [{"id": "google:ev1", "startMin": 630, "endMin": 660}, {"id": "local-1", "title": "周报"}],
    "deletes": [" plain "],
    "recurringDeletes": [["series-a:2025-03-10", "following"]],
    "tasks": [{"title": "买纸箱", "hours": 1.5, "stage": "待办"}],
    "notes": [{"title": "搬家清单"}],
    "ignored": true})");
  auto proposal = proposal_tool_call(arguments, snapshot);
  ASSERT_TRUE(proposal) << proposal.error();
  // The summary is 35 characters but 105 bytes in UTF-8. It survives whole, so the cut at 40
  // counts characters and not bytes.
  EXPECT_EQ(proposal->summary, "把下周的晨跑、周报和搬家准备都排进日历里，再顺手整理一下笔记清单和项目");
  const std::string line = proposal_json_write(*proposal);
  // The line shows the normal form: padding is gone, category is filled in as "focus" and body as
  // "", the pair has become an object with id and scope, and the unknown key is dropped.
  EXPECT_EQ(line,
            R"({"summary":"把下周的晨跑、周报和搬家准备都排进日历里，再顺手整理一下笔记清单和项目",)"
            R"("blocks":[{"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450,"category":"focus",)"
            R"("repeat":"week"}],"updates":[{"id":"google:ev1","startMin":630,"endMin":660},)"
            R"({"id":"local-1","title":"周报"}],"deletes":["plain"],)"
            R"("recurringDeletes":[{"id":"series-a:2025-03-10","scope":"following"}],)"
            R"("tasks":[{"title":"买纸箱","hours":1.5,"stage":"待办"}],"notes":[{"title":"搬家清单","body":""}]})");
  // The watcher validates each recorded line again; it must come out the same.
  auto again = proposal_tool_call(j(line), snapshot);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(proposal_json_write(*again), line);
}

// A bad summary must not cost the user the proposal: 50 letters are cut to 40, a number or null
// becomes empty, and surrounding blanks and tabs are trimmed.
TEST(ProposalToolCall, SummariesAreCutAndNeverFail) {
  const std::string fifty(50, 's');
  for (const auto& [summary, kept] : std::vector<std::pair<std::string, std::string>>{
           {"\"" + fifty + "\"", std::string(40, 's')}, {"7", ""}, {"null", ""}, {"\" \\t 好 \"", "好"}}) {
    // The delete of "plain" is there because a summary alone would be refused as an empty
    // proposal.
    auto proposal =
        proposal_tool_call(j(R"({"summary":)" + summary + R"(,"deletes":["plain"]})"), snapshot_file("schedule.json"));
    ASSERT_TRUE(proposal) << proposal.error();
    EXPECT_EQ(proposal->summary, kept);
  }
}

// ---- replies ------------------------------------------------------------------

// The run's event sink, which also lets the user's thread see the question.
class Events {
 public:
  // The returned function keeps a pointer to this object, so the Events must outlive the call that
  // uses the sink. It may run on another thread than the reader, hence the lock.
  approval::ApprovalSink sink() {
    return [this](AgentEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      changed_.notify_all();
    };
  }
  // Blocks until an event has arrived, and returns at once if one came before the wait began,
  // since the predicate looks at the list first. The event stays in the list, and the caller gets
  // a copy it can use after the lock is released. The first event must be an approval request, or
  // std::get throws.
  ApprovalRequestEvent wait_request() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !events_.empty(); });
    return std::get<ApprovalRequestEvent>(events_.front());
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, in order of arrival; nothing is removed, so count() is the total sent.
  std::vector<AgentEvent> events_;
};

struct ReplyCase {
  std::string reply;
  std::string mode;
  std::size_t recorded_before;  // proposals the run already has
  std::string result;           // the text to show, or the failure
  // Selects how result is read: the text to show when true, the error message when false.
  bool ok;
  std::size_t recorded_after;
};

// A JSON object is found even between other words, and its trimmed "text" is shown. If that text
// is blank the whole reply is shown instead. A reply holding just recurringDeletes or empty lists
// records nothing, but "blocks":null is checked and fails. Lists may sit at the top or under
// "workspace"; "tasks" in both places is refused even when one is empty.
TEST(ProposalFromReply, TextToShowAndWhenTheReplyIsAProposal) {
  const std::string snapshot = snapshot_file("workspace.json");
  const std::string proposal = R"({"text":"  已安排 ","tasks":[{"title":"买票"}]})";
  const std::vector<ReplyCase> cases{
      {"  好的，没有改动。\n", "agent", 0, "好的，没有改动。", true, 0},
      {"前言 " + proposal + " 结尾", "agent", 0, "已安排", true, 1},
      {"前言 " + proposal, "ask", 0, "已安排", true, 0},
      {"前言 " + proposal, "plan", 0, "已安排", true, 0},
      // A proposal made through the tools takes precedence.
      {proposal, "agent", 1, "已安排", true, 1},
      {R"({"text":"   ","tasks":[{"title":"买票"}]})", "agent", 0, R"({"text":"   ","tasks":[{"title":"买票"}]})", true,
       1},
      {"} 先右后左 {", "agent", 0, "} 先右后左 {", true, 0},
      {"{不是 JSON}", "agent", 0, "{不是 JSON}", true, 0},
      {R"(["tasks"])", "agent", 0, R"(["tasks"])", true, 0},
      {R"({"text":"只说话","blocks":[],"tasks":[]})", "agent", 0, "只说话", true, 0},
      {R"({"text":"只取消","recurringDeletes":[["x","all"]]})", "agent", 0, "只取消", true, 0},
      {R"({"text":"空也算","blocks":null})", "agent", 0, "blocks 必须是数组", false, 0},
      {R"({"text":"放进 workspace","workspace":{"notes":[{"title":"清单"}],"other":1}})", "agent", 0, "放进 workspace",
       true, 1},
      {R"({"workspace":[]})", "agent", 0, errors::kWorkspaceNotObject, false, 0},
      {R"({"tasks":[],"workspace":{"tasks":[{"title":"买票"}]}})", "agent", 0, errors::kListedTwice, false, 0},
      {R"({"taskUpdates":[{"id":"t-old","done":true}]})", "agent", 0,
       "当前工作区中找不到任务 ID t-old，未提交改动。请用 read_schedule 核对，不能使用历史 ID。", false, 0},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.reply + " / " + c.mode);
    // Default proposals stand in for those the run already made; what matters here is how many
    // there are.
    std::vector<AgentProposal> recorded(c.recorded_before);
    const std::atomic<bool> stop{false};
    // Under "auto" no row needs an answer from the user, so the pending table is null and the sink
    // empty.
    auto result = proposal_from_reply(c.reply, snapshot, c.mode, "auto", ReplyApproval{"run-1", nullptr, {}, &stop, {}},
                                      recorded);
    // This has to stop the test on a mismatch, because the next line reads the value or the error
    // according to the outcome.
    ASSERT_EQ(result.ok(), c.ok) << (result ? *result : result.error());
    EXPECT_EQ(result ? *result : result.error(), c.result);
    EXPECT_EQ(recorded.size(), c.recorded_after);
    if (c.recorded_after > c.recorded_before) {
      EXPECT_EQ(recorded.back().sequence, 0);
    }
  }
}

TEST(ProposalFromReply, InRequestModeTheUserDecides) {
  const std::string snapshot = snapshot_file("workspace.json");
  const std::string reply = R"(好的。{"text":"加一个任务","workspace":{"tasks":[{"title":"买票","hours":2}]}})";
  for (const std::string pick : {"allow", "reject"}) {
    SCOPED_TRACE(pick);
    // A fresh table and event list per choice, so that wait_request() cannot return the question
    // of the previous round.
    PendingPermissions pending;
    Events events;
    const std::atomic<bool> stop{false};
    // The answer has to come from a second thread, because proposal_from_reply holds the test's
    // thread until the request is settled.
    std::thread user([&] {
      const ApprovalRequestEvent asked = events.wait_request();
      EXPECT_EQ(asked.title, "允许提交回复中的建议？");
      EXPECT_EQ(asked.tool_name, "mcp__zarpcalendar__propose_blocks");
      // The user is shown the normalised arguments: the task is lifted out of "workspace", hours 2
      // is written as 2.0, and the reply's "text" does not become the summary.
      EXPECT_EQ(asked.input,
                R"({"summary":"","blocks":[],"updates":[],"deletes":[],"tasks":[{"title":"买票","hours":2.0}]})");
      EXPECT_EQ(dump_json(Json(asked.options)), R"([{"optionId":"allow","name":"允许本次","kind":"allow_once"},)"
                                                R"({"optionId":"reject","name":"拒绝","kind":"reject_once"}])");
      // The answer is matched by run id and request id together, so "run-9" must equal the id
      // given in ReplyApproval below.
      EXPECT_TRUE(pending.respond("run-9", asked.request_id, {pick}));
    });
    std::vector<AgentProposal> recorded;
    auto result = proposal_from_reply(reply, snapshot, "agent", "request",
                                      ReplyApproval{"run-9", &pending, events.sink(), &stop, {}}, recorded);
    // Joined before the assertions, since a failing ASSERT returns from the test and destroying a
    // thread that is still joinable ends the process.
    user.join();
    if (pick == "allow") {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, "加一个任务");
      ASSERT_EQ(recorded.size(), 1u);
      EXPECT_EQ(recorded[0].tasks.at(0).title, "买票");
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "提案工具未获批准，未提交任何改动。");
      EXPECT_TRUE(recorded.empty());
    }
  }
}

// With stop set beforehand the refusal reads the same as a user's "reject"; the event count of 0
// is what shows that no question was sent. No thread stands ready to answer here.
TEST(ProposalFromReply, AStoppedRunIsNotAskedAndRecordsNothing) {
  PendingPermissions pending;
  Events events;
  const std::atomic<bool> stop{true};
  std::vector<AgentProposal> recorded;
  auto result = proposal_from_reply(R"({"notes":[{"title":"a"}]})", "{}", "agent", "request",
                                    ReplyApproval{"run-9", &pending, events.sink(), &stop, {}}, recorded);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "提案工具未获批准，未提交任何改动。");
  EXPECT_EQ(events.count(), 0u);
  EXPECT_TRUE(recorded.empty());
}

// The last argument holds the run's own proposals. It is empty here, so the new one gets sequence
// 0, and the result carries just the new one. Without a "text" key the whole reply is the text to
// show.
TEST(ProposalExtractFromReply, NumbersTheNewProposalAfterTheRunsOwn) {
  const std::atomic<bool> stop{false};
  auto none = proposal_extract_from_reply(R"({"notes":[{"title":"a"}]})", "{}", "agent", "full",
                                          ReplyApproval{"run-1", nullptr, {}, &stop, {}}, {});
  ASSERT_TRUE(none);
  ASSERT_EQ(none->proposals.size(), 1u);
  EXPECT_EQ(none->proposals[0].sequence, 0);
  EXPECT_EQ(none->text, R"({"notes":[{"title":"a"}]})");
}

}  // namespace
}  // namespace zarp::agent::propose
