// Task, project and note changes: each element on its own, then against the
// workspace of a snapshot fixture.
#include "zarp/agent/propose/workspace_changes.h"

#include <gtest/gtest.h>

#include "snapshot_files.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/testing/json.h"

namespace zarp::agent::propose {
namespace {

using zarp::test_support::j;

// One element handed to the checker by itself, with the exact failure text it must give. An empty
// failure means that the element must be accepted.
struct ItemCase {
  WorkspaceList list;
  const char* element;
  std::string failure;  // empty: accepted
};

// The table pins message texts as well as verdicts, so rewording an error breaks it. It tries
// limits from both sides: 24 hours pass and 24.5 fail, and 0 is refused for a task's hours but
// accepted as a project's weekly goal.
TEST(CheckWorkspaceItem, FieldRulesOfTheSixKinds) {
  using L = WorkspaceList;
  // One character over the body limit and, below, exactly at it. Both strings are locals declared
  // before the table because ItemCase keeps only a pointer into them, so they have to live until
  // the loop ends.
  const std::string long_body = R"({"title":"a","body":")" + std::string(100001, 'x') + R"("})";
  const std::string longest_body = R"({"title":"a","body":")" + std::string(100000, 'x') + R"("})";
  const std::vector<ItemCase> cases{
      {L::tasks, R"({"title":"买票","hours":0})", "时长需要大于 0"},
      {L::tasks, R"({"title":"买票","hours":24})", ""},
      {L::tasks, R"({"title":"买票","hours":24.5})", "时长需要在 0 到 24 之间"},
      {L::tasks, R"({"title":"买票","hours":-1})", "时长需要在 0 到 24 之间"},
      {L::tasks, R"({"title":"买票","hours":"2"})", "时长必须是数字"},
      {L::tasks, R"({"title":"买票","hours":null})", "时长必须是数字"},
      // Hours are looked at before the title.
      {L::tasks, R"({"hours":"2"})", "时长必须是数字"},
      {L::tasks, R"({"hours":2})", "标题需要 1 到 80 个字"},
      {L::tasks, R"({"title":"买票","projectId":7})", "projectId 必须是字符串"},
      {L::tasks, R"({"title":"买票","stage":"done"})", "stage 只能是 想法、待办、进行中、已完成"},
      {L::tasks, R"({"title":"买票","stage":"想法"})", ""},
      {L::task_updates, R"({"id":"t1","done":true,"stage":"进行中"})", "完成状态与看板阶段不一致，请重新生成建议"},
      {L::task_updates, R"({"id":"t1","done":false,"stage":"已完成"})", "完成状态与看板阶段不一致，请重新生成建议"},
      {L::task_updates, R"({"id":"t1","done":true,"stage":"已完成"})", ""},
      {L::task_updates, R"({"id":"t1","done":false})", ""},
      {L::task_updates, R"({"id":"t1","done":"yes"})", "done 必须是 true 或 false"},
      {L::task_updates, R"({"id":"t1"})", "至少改一个字段"},
      {L::task_updates, R"({"title":"x"})", "缺少 id；请使用 read_schedule 里 workspace 中的 id"},
      {L::task_updates, R"({"id":"t1","hours":0})", "时长需要大于 0"},
      {L::projects, R"({"name":"搬家","weeklyGoalHours":0})", ""},
      {L::projects, R"({"name":"搬家","weeklyGoalHours":169})", "每周目标需要在 0 到 168 之间"},
      {L::projects, R"({"name":"搬家","due":"2025-02-30"})", "截止日期需要 YYYY-MM-DD"},
      {L::projects,
       R"({"name":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"})",
       "项目名需要 1 到 60 个字"},
      {L::project_updates, R"({"id":"p1"})", "至少改一个字段"},
      {L::project_updates, R"({"id":"p1","archived":true})", ""},
      {L::project_updates, R"({"id":"p1","archived":1})", "archived 必须是 true 或 false"},
      {L::notes, R"({"title":"清单"})", ""},
      {L::notes, long_body.c_str(), "body 必须是最多 100000 字的字符串"},
      {L::notes, longest_body.c_str(), ""},
      {L::notes, R"({"title":"清单","body":null})", "body 必须是最多 100000 字的字符串"},
      {L::note_updates, R"({"id":"n1","body":"新","expectedBody":"旧"})", ""},
      {L::note_updates, R"({"id":"n1","body":"新"})", "替换全文必须带 expectedBody 原文，不能同时追加"},
      {L::note_updates, R"({"id":"n1","body":"新","expectedBody":"旧","append":"加"})",
       "替换全文必须带 expectedBody 原文，不能同时追加"},
      {L::note_updates, R"({"id":"n1","append":"   "})", "追加内容需要 1 到 100000 个字"},
      {L::note_updates, R"({"id":"n1","expectedBody":"旧"})", "至少改一个字段"},
  };
  // Each case has three outcomes: accepted as expected, accepted although a failure was due, or
  // refused, in which case the whole message is compared.
  for (const ItemCase& c : cases) {
    // The enum value serves as an index here, so kWorkspaceLists has to stay in the order of the
    // WorkspaceList values. The element is cut to 80 bytes to keep the 100000 character bodies out
    // of the failure output.
    SCOPED_TRACE(std::string(kWorkspaceLists[static_cast<size_t>(c.list)].key) + " " +
                 std::string(c.element).substr(0, 80));
    auto item = check_workspace_item(c.list, j(c.element));
    // The streamed error() is evaluated only when the expectation fails, so it is not asked of an
    // accepted item.
    if (c.failure.empty()) EXPECT_TRUE(item) << item.error();
    else if (item) ADD_FAILURE() << "accepted";
    else EXPECT_EQ(item.error(), c.failure);
  }
}

// Titles, ids and appended text lose their outer white space, so " 买票 " is stored as "买票" and "
// p1 " as "p1".
TEST(CheckWorkspaceItem, KeepsTrimmedTextsAndBodiesAsSent) {
  auto task = check_workspace_item(WorkspaceList::tasks, j(R"({"title":" 买票 ","projectId":"  p1 ","hours":1.5})"));
  // Stops the test on a refused item, as the next line reads the value inside the result.
  ASSERT_TRUE(task);
  const auto& t = std::get<ProposedTask>(*task);
  EXPECT_EQ(t.title, "买票");
  EXPECT_EQ(t.project_id, "p1");
  EXPECT_EQ(t.hours, 1.5);
  // This element has the expectedBody that a replacement needs, so the append beside the body is
  // the one thing left to refuse it for.
  auto note = check_workspace_item(WorkspaceList::note_updates,
                                   j(R"({"id":"n1","append":" - 胶带 ","body":"  a\n","expectedBody":" b "})"));
  // An append beside a body is refused; the append alone is trimmed.
  EXPECT_FALSE(note);
  // The same variable is reused for the append alone, this time with a padded id as well, to show
  // that both come back trimmed.
  note = check_workspace_item(WorkspaceList::note_updates, j(R"({"id":" n1 ","append":" - 胶带 "})"));
  ASSERT_TRUE(note);
  EXPECT_EQ(std::get<ProposedNoteUpdate>(*note).id, "n1");
  EXPECT_EQ(std::get<ProposedNoteUpdate>(*note).append, "- 胶带");
}

// Through the whole validation, so that the wrapping of the failure and the
// decision to look at the snapshot are part of what is checked.
TEST(CheckWorkspaceSnapshot, ChangedItemsMustExistAndNoteTextsMustMatch) {
  // The cases rely on what the fixture holds: t1, t-lib, p1 and p2 can be found, t-old, p9 and
  // n-gone cannot, and the text of n1 is "- 纸箱" and "- 胶带" on two lines. Changing workspace.json
  // can therefore change the verdicts below.
  const std::string snapshot = snapshot_file("workspace.json");
  // A file that cannot be opened reads as an empty string, so a missing fixture is reported here
  // and not as a row of puzzling case failures.
  ASSERT_FALSE(snapshot.empty());
  struct Case {
    const char* arguments;
    std::string failure;
  };
  // Failures of a single element carry a prefix with its position counted from 1, such as "第 2
  // 个新笔记：" for the second new note. Failures found by comparing with the snapshot have no such
  // prefix.
  const std::vector<Case> cases{
      {R"({"taskUpdates":[{"id":"t1","done":true}]})", ""},
      {R"({"taskUpdates":[{"id":"t-lib","title":"改名"}]})", ""},
      {R"({"taskUpdates":[{"id":"t-old","title":"改名"}]})",
       "当前工作区中找不到任务 ID t-old，未提交改动。请用 read_schedule 核对，不能使用历史 ID。"},
      {R"({"projectUpdates":[{"id":"p2","archived":true}]})",
       "当前工作区中找不到项目 ID p2，未提交改动。请用 read_schedule 核对。"},
      {R"({"tasks":[{"title":"打包","projectId":" p1 "}]})", ""},
      {R"({"tasks":[{"title":"打包","projectId":""}]})", ""},
      {R"({"tasks":[{"title":"打包","projectId":"p9"}]})",
       "当前工作区中找不到目标项目 ID p9，未提交改动。请用 read_schedule 核对。"},
      {R"({"taskUpdates":[{"id":"t1","projectId":"p9"}]})",
       "当前工作区中找不到目标项目 ID p9，未提交改动。请用 read_schedule 核对。"},
      // Unknown tasks are reported before unknown projects.
      {R"({"projectUpdates":[{"id":"p9","name":"x"}],"taskUpdates":[{"id":"t9","title":"x"}]})",
       "当前工作区中找不到任务 ID t9，未提交改动。请用 read_schedule 核对，不能使用历史 ID。"},
      {R"({"noteUpdates":[{"id":"n1","body":"- 纸箱","expectedBody":"- 纸箱\n- 胶带"}]})", ""},
      {R"({"noteUpdates":[{"id":"n1","body":"- 纸箱","expectedBody":"- 纸箱\n- 胶布"}]})", errors::kNoteChanged},
      {R"({"noteUpdates":[{"id":"n-nobody","body":"x","expectedBody":""}]})", errors::kNoteChanged},
      {R"({"noteUpdates":[{"id":"d-2025-03-10","title":"改名"}]})", errors::kDailyNotesReadOnly},
      {R"({"noteUpdates":[{"id":"n-locked","append":"加"}]})", errors::kDailyNotesReadOnly},
      {R"({"noteUpdates":[{"id":"n-summary","title":"改名"}]})", ""},
      {R"({"noteUpdates":[{"id":"n-summary","body":"x","expectedBody":"y"}]})", errors::kNoteChanged},
      {R"({"noteUpdates":[{"id":"n-gone","append":"加"}]})",
       "当前笔记库中找不到笔记 ID n-gone，未提交改动。请用 search_notes / read_note 核对。"},
      {R"({"tasks":[{"title":"买票","hours":0}]})", "第 1 个新任务：时长需要大于 0"},
      {R"({"notes":[{"title":"a"},{"title":""}]})", "第 2 个新笔记：标题需要 1 到 80 个字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Every case gets the same snapshot text and nothing is applied to it, so the cases do not
    // depend on each other's order.
    auto proposal = proposal_tool_call(j(c.arguments), snapshot);
    if (c.failure.empty()) EXPECT_TRUE(proposal) << proposal.error();
    else if (proposal) ADD_FAILURE() << "accepted";
    else EXPECT_EQ(proposal.error(), c.failure);
  }
}

// Separates three situations: a snapshot that is not looked at, one that is not JSON, and one that
// is JSON of another shape.
TEST(CheckWorkspaceSnapshot, ABrokenOrForeignSnapshot) {
  // This change is accepted against the real fixture in the test above, so the failures below can
  // only come from the snapshot.
  const Json change = j(R"({"taskUpdates":[{"id":"t1","done":true}]})");
  // New items without a project never look at the snapshot.
  EXPECT_TRUE(proposal_tool_call(j(R"({"tasks":[{"title":"买票"}],"notes":[{"title":"a"}]})"), "not json"));
  // The text breaks off after the key, so parsing itself fails and no id is looked up.
  auto broken = proposal_tool_call(change, "{\"workspace\":");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), errors::kWorkspaceSnapshotInvalid);
  // An array parses, but it has no workspace to find. The lookups then come back empty, and the
  // result is an unknown task instead of an invalid snapshot.
  auto foreign = proposal_tool_call(change, "[1,2]");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "当前工作区中找不到任务 ID t1，未提交改动。请用 read_schedule 核对，不能使用历史 ID。");
}

}  // namespace
}  // namespace zarp::agent::propose
