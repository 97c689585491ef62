/*
 * Checks plan_local from the words of a message to the placed blocks, the notes and the refusals.
 * Small makers build a request, plan() runs it, and blocks and notes are compared as one-line
 * texts, often through tables of cases handed to run(). Further tests probe the bounds on input
 * and answer, compare the slot search with a plain second search on pseudo-random days, and check
 * the JSON read and written. The default date is a Wednesday, so a plain request has three working
 * dates, Wednesday to Friday.
 */
#include "zarp/calendar/planner/plan_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "zarp/base/json_read.h"

namespace zarp::calendar::planner {
namespace {

// The last two labels are templates that the planner fills in: the title 方案 with index 2 gives "方案
// part 2". The first three are used as they stand.
TitleLabels labels() {
  return TitleLabels{"Workout", "Share prep", "Timebox", "{title} part {index}", "{title} wrap-up"};
}

// Blocks, tasks, projects and the project in focus stay empty, so a test sets just the parts it is
// about.
Request request(std::string message, std::string today = "2026-03-11") {  // a Wednesday
  Request r;
  r.schema_version = 1;
  r.message = std::move(message);
  r.today = std::move(today);
  r.labels = labels();
  return r;
}

// Times are minutes from midnight: 540 is 9:00 and 1440 the end of the day. The end is exclusive,
// so a new block may start at the minute a busy one ends.
Block busy(std::string day, int32_t start, int32_t end, std::string title = "busy") {
  return Block{std::move(title), std::move(day), start, end, false, std::nullopt, std::nullopt, std::nullopt};
}

// id is copied into the first member and not moved, because the title after it is built from the
// same string.
Task task(std::string id, double hours, std::string status = "unscheduled", std::optional<std::string> project = {}) {
  return Task{id, "Task " + id, std::move(status), hours, std::move(project)};
}

// One placed block as "date start-end title [category] project task".
std::string row(const Block& b) {
  std::string out = b.date + " " + std::to_string(b.start_min) + "-" + std::to_string(b.end_min) + " " + b.title;
  if (b.category) out += " [" + *b.category + "]";
  if (b.project_id) out += " p=" + *b.project_id;
  if (b.task_id) out += " t=" + *b.task_id;
  return out;
}

// The response's own order is kept, and it is not sorted by date: the cap case of UnscheduledTasks
// expects a block of 2026-03-12 before one of 2026-03-11.
std::vector<std::string> rows(const PlanResponse& response) {
  std::vector<std::string> out;
  for (const auto& b : response.blocks) out.push_back(row(b));
  return out;
}

// Hours are written as JSON floats, so whole values show a fraction: zero is "0.0" and two is
// "2.0".
std::vector<std::string> notes(const PlanResponse& response) {
  std::vector<std::string> out;
  for (const auto& n : response.notes) out.push_back(n.kind + " " + n.title + " " + format_json_float(n.hours));
  return out;
}

// A refusal is recorded as a test failure, and the caller goes on with an empty response. ASSERT
// macros cannot be used here, since they return without a value and this function has to return
// one.
PlanResponse plan(const Request& r) {
  auto response = plan_local(r);
  EXPECT_TRUE(response.ok()) << (response.ok() ? "" : response.error());
  return response.ok() ? *response : PlanResponse{};
}

// One row of a table for run(). Cases that place a block can leave the outcome out; those that
// place nothing on existing dates name "noSlot".
struct PlanCase {
  const char* name;
  Request request;
  std::vector<std::string> blocks;
  std::vector<std::string> notes;
  const char* outcome = "planned";
};

// The trace adds the case's name to a failure, and the EXPECT macros let the remaining cases run
// after one has failed.
void run(const std::vector<PlanCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanResponse response = plan(c.request);
    EXPECT_EQ(response.outcome, c.outcome);
    EXPECT_EQ(rows(response), c.blocks);
    EXPECT_EQ(notes(response), c.notes);
  }
}

TEST(PlanLocal, PlanningDays) {
  // Each date takes one one-hour block once the earlier dates are full, so
  // the dates come out one by one, in order.
  struct Case {
    const char* today;
    const char* extra;
    std::vector<std::string> days;
  };
  // A week runs from Monday to Sunday. From Sunday 2026-03-15 the next week therefore begins on
  // the following day, and from Wednesday 2026-03-11 it begins five days later.
  const Case cases[] = {
      {"2026-03-11", "", {"2026-03-11", "2026-03-12", "2026-03-13"}},
      {"2026-03-11", "下周", {"2026-03-16", "2026-03-17", "2026-03-18", "2026-03-19", "2026-03-20"}},
      {"2026-03-16", "", {"2026-03-16", "2026-03-17", "2026-03-18", "2026-03-19", "2026-03-20"}},  // a Monday
      {"2026-03-13", "", {"2026-03-13"}},                                                          // a Friday
      {"2026-03-14", "", {}},                                                                      // Saturday
      {"2026-03-15", "下周", {"2026-03-16", "2026-03-17", "2026-03-18", "2026-03-19", "2026-03-20"}},
      {"2026-09-30", "", {"2026-09-30"}},                    // the closure takes Thursday and Friday
      {"2026-09-30", "下周", {"2026-10-08", "2026-10-09"}},  // and the next week's Monday to Wednesday
      {"2026-12-31", "", {"2026-12-31", "2027-01-01"}},      // across a year end
  };
  for (const auto& c : cases) {
    Request probe = request("", c.today);
    probe.message = std::string(c.extra) + "，写周报 1 小时";
    std::vector<std::string> days;
    // Seven rounds are two more than the five working days a week can give, so a surplus date
    // would show up in the list and not be cut off.
    for (int i = 0; i < 7; ++i) {
      PlanResponse response = plan(probe);
      if (response.blocks.empty()) break;
      days.push_back(response.blocks[0].date);
      // Filling the day from 0 to 1440 closes that date to the next round's plan, which then has
      // to take the following date.
      probe.blocks.push_back(busy(response.blocks[0].date, 0, 1440));
    }
    EXPECT_EQ(days, c.days) << c.today << " " << c.extra;
    // By now the listed dates are full and nothing can be placed, yet next_week still follows the
    // message's wording.
    EXPECT_EQ(plan(probe).next_week, std::string(c.extra) == "下周");
  }
}

// There is work to plan here, a task and a two-hour segment, but no date to put it on. Such work
// is not noted as unplaced: the outcome alone tells the reason, and the project's name is still
// filled in.
TEST(PlanLocal, SaturdayWithoutNextWeekHasNoWorkdays) {
  Request r = request("把未排期的任务放进这周，写方案 2 小时", "2026-03-14");
  r.tasks = {task("a", 1)};
  r.projects = {{"p1", "Alpha"}};
  r.project_id = "p1";
  const PlanResponse response = plan(r);
  EXPECT_EQ(response.outcome, "noWorkdays");
  EXPECT_TRUE(response.blocks.empty());
  EXPECT_TRUE(response.notes.empty());
  EXPECT_EQ(response.total_hours, 0);
  EXPECT_EQ(response.project_name, "Alpha");
  // Comparing the text fixes what a comparison of fields would miss: the order of the keys, and
  // zero hours written as 0.0 and not 0.
  EXPECT_EQ(
      dump_json(plan_response_json(response)),
      R"({"schemaVersion":1,"outcome":"noWorkdays","nextWeek":false,"blocks":[],"notes":[],"totalHours":0.0,"projectName":"Alpha"})");
}

TEST(PlanLocal, DailyExercise) {
  Request with_health = request("每天健身 1 小时");
  with_health.projects = {{"p-health", "Health"}};
  Request marked = request("每天健身 1 小时");
  // The existing block bears a workout word as its title, so Thursday counts as done.
  marked.blocks = {busy("2026-03-12", 1080, 1140, "健身")};
  Request covered = request("每天跑步");
  // This block has an ordinary title, but 1050-1110 overlaps the evening hour 1080-1140. The
  // workout is not moved to another time that day.
  covered.blocks = {busy("2026-03-12", 1050, 1110)};
  Request labelled = request("每天运动 30 分钟");  // minutes are not read: one hour
  // Wednesday and Friday drop out for different reasons. "Workout" is the request's own label and
  // marks the day as done; "Gym" is no known workout word, but its ten minutes occupy the start of
  // the slot.
  labelled.blocks = {busy("2026-03-11", 1080, 1100, "Workout"), busy("2026-03-13", 1080, 1090, "Gym")};
  // Workouts start at 18:00, minute 1080, which leaves 1440 - 1080 = 360 minutes of the day. Seven
  // hours need 420, so the last case places nothing, and like the covered evening it gives no
  // note.
  run({
      {"three evenings",
       request("每天健身 1 小时"),
       {"2026-03-11 1080-1140 Workout [life]", "2026-03-12 1080-1140 Workout [life]",
        "2026-03-13 1080-1140 Workout [life]"},
       {}},
      {"the health project",
       with_health,
       {"2026-03-11 1080-1140 Workout [life] p=p-health", "2026-03-12 1080-1140 Workout [life] p=p-health",
        "2026-03-13 1080-1140 Workout [life] p=p-health"},
       {}},
      {"a day that has its workout is left alone",
       marked,
       {"2026-03-11 1080-1140 Workout [life]", "2026-03-13 1080-1140 Workout [life]"},
       {}},
      {"a covered evening gets nothing and no note",
       covered,
       {"2026-03-11 1080-1140 Workout [life]", "2026-03-13 1080-1140 Workout [life]"},
       {}},
      {"the label counts as a workout too; another title at 18:00 blocks the slot",
       labelled,
       {"2026-03-12 1080-1140 Workout [life]"},
       {}},
      {"more than six hours never fits", request("每日健身 7 小时"), {}, {}, "noSlot"},
  });
}

TEST(PlanLocal, SegmentsAndTheirPieces) {
  // The project in focus is set to another id on purpose: a project named in the title must win
  // over it.
  Request project_named = request("写方案 4 小时");
  project_named.projects = {{"p9", "方案"}};
  project_named.project_id = "other";
  Request early = request("读书 1 小时");
  // The first try, 540-600, overlaps 545-600. The busy block's end is already on a half hour, so
  // the next try starts right at 600.
  early.blocks = {busy("2026-03-11", 545, 600)};
  Request later = request("读书 1 小时");
  // The end at 610 is not on a half hour and is rounded up: 600 would still overlap, 630 is free.
  later.blocks = {busy("2026-03-11", 540, 610)};
  Request focused = request("整理 1 小时");
  focused.project_id = "p2";
  // A segment of up to 180 minutes stays whole; a longer one is cut into pieces of 90 with the
  // rest last. The windows are 540-720 and 840-1080, so of the 240 minutes in the first case two
  // pieces fill the morning and the last 60 minutes open the afternoon. Words such as 下午 swap the
  // order of the windows. Hours are rounded to whole minutes: 1.26 hours are 75.6, hence 76.
  run({
      {"four hours are cut 90/90/60 with the part and wrap-up labels",
       request("写方案 4 小时"),
       {"2026-03-11 540-630 方案 part 1 [focus]", "2026-03-11 630-720 方案 part 2 [focus]",
        "2026-03-11 840-900 方案 wrap-up [focus]"},
       {}},
      {"a project whose name is in the title gives its id",
       project_named,
       {"2026-03-11 540-630 方案 part 1 [focus] p=p9", "2026-03-11 630-720 方案 part 2 [focus] p=p9",
        "2026-03-11 840-900 方案 wrap-up [focus] p=p9"},
       {}},
      {"else the project in focus", focused, {"2026-03-11 540-600 整理 [focus] p=p2"}, {}},
      {"three hours fill the morning exactly", request("写周报 3 小时"), {"2026-03-11 540-720 周报 [focus]"}, {}},
      {"3.5 hours are cut 90/90/30; \"h\" is no filler word",
       request("写周报 3.5h"),
       {"2026-03-11 540-630 周报 h part 1 [focus]", "2026-03-11 630-720 周报 h part 2 [focus]",
        "2026-03-11 840-870 周报 h wrap-up [focus]"},
       {}},
      {"a clash moves to the next half hour", early, {"2026-03-11 600-660 读书 [life]"}, {}},
      {"a clash ending at 610 moves to 630", later, {"2026-03-11 630-690 读书 [life]"}, {}},
      {"afternoon first", request("下午评审 1 小时"), {"2026-03-11 840-900 评审 [meeting]"}, {}},
      {"evening words only put the afternoon first",
       request("晚上回顾 2 小时"),
       {"2026-03-11 840-960 晚上回顾 [admin]"},
       {}},
      {"both halves of the day keep the morning first",
       request("上午和下午同步 1 小时"),
       {"2026-03-11 540-600 和同步 [meeting]"},
       {}},
      {"a quoted title is taken as written",
       request("「季度复盘」2 小时"),
       {"2026-03-11 540-660 季度复盘 [focus]"},
       {}},
      {"filler only takes the timebox label", request("每天最多 3 小时"), {"2026-03-11 540-720 Timebox [focus]"}, {}},
      {"the share label goes to Thursday",
       request("准备周五的分享 2 小时"),
       {"2026-03-12 540-660 Share prep [focus]"},
       {}},
      {"never on a Friday",
       request("准备周五的分享 2 小时", "2026-03-13"),
       {},
       {"segmentUnplaced Share prep 0.0"},
       "noSlot"},
      {"segments without hours are ignored", request("开会，邮件"), {}, {}, "noSlot"},
      {"1.26 hours are 76 minutes", request("读书 1.26 小时"), {"2026-03-11 540-616 读书 [life]"}, {}},
  });
}

TEST(PlanLocal, FirstFitAcrossDatesAndUnplacedPieces) {
  Request full_morning = request("写方案 4 小时");
  // Both windows are full, but 780-840 is free. The expected rows show that this hour is not used:
  // even the 60-minute piece goes to the next date.
  full_morning.blocks = {busy("2026-03-11", 540, 720), busy("2026-03-11", 840, 1080)};
  Request nothing_free = request("写方案 4 小时", "2026-03-13");  // Friday: one date
  // The one gap inside the windows is 840-900. It is too short for the two pieces of 90 minutes
  // but takes the last one of 60, so a piece that fails must not end the search for those after
  // it.
  nothing_free.blocks = {busy("2026-03-13", 540, 720), busy("2026-03-13", 900, 1080)};
  run({
      {"a full first day sends every piece to the next",
       full_morning,
       {"2026-03-12 540-630 方案 part 1 [focus]", "2026-03-12 630-720 方案 part 2 [focus]",
        "2026-03-12 840-900 方案 wrap-up [focus]"},
       {}},
      {"pieces that find no room are noted, the others still placed",
       nothing_free,
       {"2026-03-13 840-900 方案 wrap-up [focus]"},
       {"segmentUnplaced 方案 0.0", "segmentUnplaced 方案 0.0"}},
  });
}

TEST(PlanLocal, UnscheduledTasks) {
  Request capped = request("把未排期的任务放进这周，每天最多 2 小时");
  // With a cap of 120 minutes a day, "big" fits no date and is noted with the cap, 2.0, not with
  // its own 3 hours. "a" and "b" would make 180 minutes together, so "b" moves to Thursday. "done"
  // and "zero" are passed over without a note. The words about the cap also form a two-hour
  // segment, placed on Wednesday although task and segment together exceed the cap.
  capped.tasks = {task("big", 3), task("a", 1.5), task("b", 1.5), task("done", 1, "done"), task("zero", 0)};
  Request focused = request("排期任务");
  focused.project_id = "p1";
  // With a project in focus, tasks of another project and tasks without a project are both left
  // out, and neither gives a note.
  focused.tasks = {task("in", 1, "unscheduled", "p1"), task("out", 1, "unscheduled", "p2"), task("none", 1)};
  Request no_room = request("任务", "2026-03-13");
  no_room.blocks = {busy("2026-03-13", 0, 1440)};
  // The noRoom note carries the task's own length, 2.5 hours, unlike overLimit, which carries the
  // cap.
  no_room.tasks = {task("x", 2.5)};
  // 下午 stands in the message and not in the task's title, so the preference for the afternoon has
  // to reach the tasks too.
  Request afternoon = request("下午把任务排一下");
  afternoon.tasks = {task("a", 1)};
  run({
      {"cap, one task per date, ignored statuses",
       capped,
       {"2026-03-11 540-630 Task a [focus] t=a", "2026-03-12 540-630 Task b [focus] t=b",
        "2026-03-11 840-960 Timebox [focus]"},
       {"overLimit Task big 2.0"}},
      {"the project in focus", focused, {"2026-03-11 540-600 Task in [focus] p=p1 t=in"}, {}},
      {"no room", no_room, {}, {"noRoom Task x 2.5"}, "noSlot"},
      {"the message's windows", afternoon, {"2026-03-11 840-900 Task a [focus] t=a"}, {}},
  });
}

TEST(PlanLocal, TotalHoursRoundToOneDecimal) {
  Request r = request("读书 95 分钟，整理资料 1.5833 小时");  // minutes are not read; 1.5833 hours are 95 minutes
  const PlanResponse response = plan(r);
  ASSERT_EQ(rows(response), (std::vector<std::string>{"2026-03-11 540-635 整理资料 [focus]"}));
  // 95 / 60 is 1.583, rounded to 1.6. The comparison is exact, so the rounding must give the very
  // double that the literal 1.6 stands for.
  EXPECT_EQ(response.total_hours, 1.6);
}

// A task whose title brings the request's text volume (labels, task id,
// title and status) to 4 MiB plus `over` bytes.
Task task_filling_text(const Request& r, size_t over) {
  const auto& l = r.labels;
  const size_t labels = l.workout.size() + l.share.size() + l.timebox.size() + l.part.size() + l.wrap_up.size();
  Task t = task("t", 1);
  // The title takes what the other counted texts leave, so the sum is exactly 4,194,304 + over.
  // That sum covers the labels and this task alone; the request should hold no other tasks, blocks
  // or projects.
  t.title = std::string(4'194'304 + over - labels - t.id.size() - t.status.size(), 'x');
  return t;
}

TEST(PlanLocal, RefusedRequests) {
  // Folds success and refusal into one text, so that accepted and refused requests can share a
  // table.
  auto text_of = [](const Request& r) {
    auto response = plan_local(r);
    return response.ok() ? std::string("ok") : response.error();
  };
  const std::string unsupported = "Unsupported or oversized planner request";
  struct Case {
    const char* name;
    std::function<void(Request&)> change;
    std::string text;
  };
  // Limits are tested as pairs where possible, the last accepted value beside the first refused
  // one, so a bound moved by one shows up. Some cases also fix the order of checks: a block with
  // both a bad date and an empty interval must report the date. The text limit and the message
  // limit are separate, since the message has its own bound in bytes.
  const std::vector<Case> cases = {
      {"schema 2", [](Request& r) { r.schema_version = 2; }, unsupported},
      {"message of 32,768 bytes", [](Request& r) { r.message = std::string(32'768, 'x'); }, "ok"},
      {"message of 32,769 bytes", [](Request& r) { r.message = std::string(32'769, 'x'); }, unsupported},
      {"10,000 blocks", [](Request& r) { r.blocks.assign(10'000, busy("2026-03-11", 0, 1)); }, "ok"},
      {"10,001 blocks", [](Request& r) { r.blocks.assign(10'001, busy("2026-03-11", 0, 1)); }, unsupported},
      {"10,001 tasks", [](Request& r) { r.tasks.assign(10'001, task("t", 1)); }, unsupported},
      {"1,000 projects",
       [](Request& r) {
         r.projects.assign(1'000, Project{"p", "n"});
       },
       "ok"},
      {"1,001 projects",
       [](Request& r) {
         r.projects.assign(1'001, Project{"p", "n"});
       },
       unsupported},
      {"unpadded date", [](Request& r) { r.today = "2026-3-9"; }, "Invalid civil date"},
      {"leading space", [](Request& r) { r.today = " 2026-03-09"; }, "Invalid civil date"},
      {"no such day", [](Request& r) { r.today = "2026-02-30"; }, "Invalid civil date"},
      {"year 0", [](Request& r) { r.today = "0000-01-01"; }, "Invalid civil date"},
      {"five-digit year", [](Request& r) { r.today = "10000-01-01"; }, "Invalid civil date"},
      {"year 9999", [](Request& r) { r.today = "9999-01-04"; }, "Planning range exceeds supported dates"},
      {"9998-12-31", [](Request& r) { r.today = "9998-12-31"; }, "ok"},
      {"text of 4 MiB", [](Request& r) { r.tasks = {task_filling_text(r, 0)}; }, "ok"},
      {"text of 4 MiB and one byte", [](Request& r) { r.tasks = {task_filling_text(r, 1)}; },
       "Planner text payload is too large"},
      {"the message is no text volume", [](Request& r) { r.message = std::string(32'000, 'm'); }, "ok"},
      {"a whole day", [](Request& r) { r.blocks = {busy("2026-03-11", 0, 1440)}; }, "ok"},
      {"end 1441", [](Request& r) { r.blocks = {busy("2026-03-11", 0, 1441)}; }, "Invalid busy interval"},
      {"start -1", [](Request& r) { r.blocks = {busy("2026-03-11", -1, 10)}; }, "Invalid busy interval"},
      {"empty interval", [](Request& r) { r.blocks = {busy("2026-03-11", 10, 10)}; }, "Invalid busy interval"},
      {"an all-day block is checked too",
       [](Request& r) {
         // Start equals end, an empty interval. The all-day flag set next does not exempt the
         // block from the check.
         r.blocks = {busy("2026-03-11", 0, 0)};
         r.blocks[0].all_day = true;
       },
       "Invalid busy interval"},
      {"a bad block date comes first", [](Request& r) { r.blocks = {busy("2026-02-30", 10, 10)}; },
       "Invalid civil date"},
      {"zero hours", [](Request& r) { r.tasks = {task("t", 0)}; }, "ok"},
      {"negative zero", [](Request& r) { r.tasks = {task("t", -0.0)}; }, "ok"},
      {"negative hours", [](Request& r) { r.tasks = {task("t", -0.5)}; }, "Invalid task duration"},
      {"10,000 hours", [](Request& r) { r.tasks = {task("t", 10'000)}; }, "ok"},
      {"10,000.5 hours", [](Request& r) { r.tasks = {task("t", 10'000.5)}; }, "Invalid task duration"},
      {"NaN hours", [](Request& r) { r.tasks = {task("t", std::nan(""))}; }, "Invalid task duration"},
      {"a duration in the message", [](Request& r) { r.message = "每天健身 20000 小时"; }, "Invalid task duration"},
      {"a cap", [](Request& r) { r.message = "每天最多 3 小时"; }, "ok"},
      // Numbers beyond a double's range are too long a duration, not none.
      {"exercise of 400 nines", [](Request& r) { r.message = "每天健身 " + std::string(400, '9') + " 小时"; },
       "Invalid task duration"},
      {"a cap of 400 nines",
       [](Request& r) {
         r.message = "把未排期的任务放进这周，每天最多 " + std::string(400, '9') + " 小时";
         r.tasks = {task("t", 5)};
       },
       "Invalid task duration"},
      {"400 nines written with h", [](Request& r) { r.message = "写方案 " + std::string(400, '9') + ".5h"; },
       "Invalid task duration"},
      {"a fraction too small for a double is no time",
       [](Request& r) { r.message = "写方案 0." + std::string(400, '0') + "1 小时"; }, "ok"},
      // The pieces of all segments together are bounded: one segment of the
      // longest duration passes, two are refused.
      {"one segment of 10,000 hours", [](Request& r) { r.message = "写方案 10000 小时"; }, "ok"},
      {"two segments of 9,999 hours", [](Request& r) { r.message = "写方案 9999 小时，写报告 9999 小时"; },
       unsupported},
      {"segments beyond the bound on a weekend plan nothing",
       [](Request& r) {
         // 9,999 hours are 599,940 minutes, or 6,666 pieces of 90, and two such segments make
         // 13,332. On a working day that is refused; the date below is a Saturday, which has no
         // dates to plan on.
         r.message = "写方案 9999 小时，写报告 9999 小时";
         r.today = "2026-03-14";
       },
       "ok"},
      {"a segment the tasks take is no piece",
       [](Request& r) { r.message = "写方案 9999 小时，把任务 9999 小时放进这周"; }, "ok"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh request with an empty message, so a change made by one case
    // cannot reach the next.
    Request r = request("");
    c.change(r);
    EXPECT_EQ(text_of(r), c.text) << c.name;
  }
}

// Every unplaced piece is noted and every placed one titled, however many.
TEST(PlanLocal, ASegmentOfTheLongestDurationIsPlannedPieceByPiece) {
  const PlanResponse response = plan(request("写方案 10000 小时"));
  // 600,000 minutes: 6,667 pieces. Four of 90 minutes fit each of the three
  // dates (two in the morning, two in the afternoon), the last of 60 minutes
  // the hour left on the first afternoon.
  ASSERT_EQ(response.blocks.size(), 13u);
  // Part numbers start at 1 while the block list starts at 0, so entry 11 below is part 12.
  EXPECT_EQ(row(response.blocks[0]), "2026-03-11 540-630 方案 part 1 [focus]");
  EXPECT_EQ(row(response.blocks[11]), "2026-03-13 930-1020 方案 part 12 [focus]");
  // The search starts again from the first date for this piece. That is how it finds the gap at
  // 1020-1080, which was too short for 90 minutes, after later dates have been used.
  EXPECT_EQ(row(response.blocks[12]), "2026-03-11 1020-1080 方案 wrap-up [focus]");
  ASSERT_EQ(response.notes.size(), 6'667u - 13u);
  EXPECT_EQ(notes(response).back(), "segmentUnplaced 方案 0.0");
  // Twelve pieces of 1.5 hours and one of 1 hour; unplaced pieces do not count.
  EXPECT_EQ(response.total_hours, 19.0);
}

// Titles that name the segment's title many times make a large answer: it is
// refused before it is built, and an answer just within the bound is whole.
TEST(PlanLocal, TheAnswerIsBoundedInSize) {
  struct Case {
    const char* name;
    size_t title_bytes;
    size_t title_mentions;
    const char* hours;
    std::string outcome;
  };
  // 18 hours are 1,080 minutes, twelve pieces of 90, and three dates hold four each. For 10,000
  // hours the notes decide: 6,654 titles of 4,000 bytes are about 26.6 MB, above the 16 MiB bound,
  // while 2,000 bytes each give about 13.3 MB and stay below it.
  const Case cases[] = {
      // Twelve pieces, all placed, of about 1 MB each.
      {"twelve titles of 1 MB", 1'000, 1'000, "18", "planned"},
      // Titles of 10 MB: the second would pass 16 MiB.
      {"titles of 10 MB", 1'000, 10'000, "18", std::string(errors::kAnswerTooLarge)},
      // Unplaced pieces repeat the title: 6,655 notes of 4 KB.
      {"many notes of a long title", 4'000, 1, "10000", std::string(errors::kAnswerTooLarge)},
      {"many notes of a shorter title", 2'000, 1, "10000", "planned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = request(std::string(c.title_bytes, 'x') + " " + c.hours + " 小时");
    r.labels.part.clear();
    // A mention costs seven bytes in the label but grows to the full title in the answer. Even
    // 10,000 mentions are 70,000 bytes, far below the 4 MiB limit on the request's texts, so the
    // refusal comes from the answer's size.
    for (size_t i = 0; i < c.title_mentions; ++i) r.labels.part += "{title}";
    auto response = plan_local(r);
    ASSERT_EQ(response.ok() ? response->outcome : response.error(), c.outcome);
    // A refused plan holds no response to look into; its error text has been compared already.
    if (!response.ok()) continue;
    // The first block is named from the part label, so its size is the title's size times the
    // mentions. The last piece uses the wrap-up label and would not match.
    EXPECT_EQ(response->blocks[0].title.size(), c.title_bytes * c.title_mentions);
    // The bound is on the answer as JSON text, so keys and notes count as well as titles.
    EXPECT_LE(dump_json(plan_response_json(*response)).size(), kMaxAnswerBytes);
  }
}

// The slot search against the search as the planner describes it: walk the
// busy intervals in order, jump past the first clash to the next half hour.
TEST(PlanLocal, SlotSearchAgreesWithTheStepwiseSearch) {
  struct Span {
    int32_t start, end;
  };
  // busy is taken by reference and grows by the slot found, so the next piece sees the earlier
  // ones as occupied. The result is "start-end", or "none" if no window has room.
  const auto stepwise = [](std::vector<Span>& busy, int64_t length, const std::vector<Span>& windows) {
    // Lunch goes into a copy, so it is added anew for each piece and does not pile up in the
    // caller's list.
    std::vector<Span> with_lunch = busy;
    with_lunch.push_back({720, 780});
    for (const auto& window : windows) {
      int64_t s = window.start;
      // The piece must end inside the window, so one that is too long for what is left moves on to
      // the next window.
      while (s + length <= std::min(window.end, 1440)) {
        auto clash = std::find_if(with_lunch.begin(), with_lunch.end(),
                                  [&](const Span& b) { return s < b.end && b.start < s + length; });
        if (clash == with_lunch.end()) {
          busy.push_back({static_cast<int32_t>(s), static_cast<int32_t>(s + length)});
          return std::to_string(s) + "-" + std::to_string(s + length);
        }
        // Rounds the clash's end up to a half hour: 600 stays 600, 610 becomes 630. The clash ends
        // after s, so s grows with each step and the loop must end.
        s = (clash->end + 29) / 30 * 30;
      }
    }
    return std::string("none");
  };
  // The seed is fixed, and values come from the generator by remainder and not through a standard
  // distribution, whose results may differ between libraries. A failing round can thus be repeated
  // anywhere.
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Friday 2026-03-13 is the only planning date.
    Request r = request("", "2026-03-13");
    std::vector<Span> busy_spans;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // Starts run from 480 to 1119 and lengths from 1 to 120 minutes, so intervals may begin
      // before the morning window, overlap one another or reach past the afternoon's end at 1080.
      const int32_t start = static_cast<int32_t>(480 + random() % 640);
      const int32_t end = start + 1 + static_cast<int32_t>(random() % 120);
      r.blocks.push_back(busy("2026-03-13", start, end));
      busy_spans.push_back({start, end});
    }
    // Lengths of 5 to 300 minutes in steps of five, on both sides of the 180 at which a segment is
    // cut.
    const int64_t minutes = 5 + static_cast<int64_t>(random() % 60) * 5;
    const bool afternoon = random() % 2 == 0;
    // The minutes travel as decimal hours: 65 become about 1.0833, which the planner must round
    // back to 65. The leading 下午 asks for the afternoon first.
    r.message =
        std::string(afternoon ? "下午" : "") + "写代码 " + format_json_float(static_cast<double>(minutes) / 60) + "h";
    const std::vector<Span> windows =
        afternoon ? std::vector<Span>{{840, 1080}, {540, 720}} : std::vector<Span>{{540, 720}, {840, 1080}};
    // Rounds up the number of pieces: 180 minutes stay one, while 185 give (185 + 89) / 90 = 3.
    const int64_t pieces = minutes <= 180 ? 1 : (minutes + 89) / 90;
    std::vector<std::string> expected;
    for (int64_t i = 1; i <= pieces; ++i) {
      // The last piece takes the rest: 185 minutes are cut into 90, 90 and 5.
      const int64_t length = pieces == 1 ? minutes : i < pieces ? 90 : minutes - 90 * (pieces - 1);
      // The calls must run in the order of the pieces, because each one adds its slot to
      // busy_spans. The request keeps just the original blocks, so the planner has to track its
      // own placements.
      expected.push_back(stepwise(busy_spans, length, windows));
    }
    const PlanResponse response = plan(r);
    std::vector<std::string> placed;
    size_t next = 0;
    // The response lists placed pieces without gaps. An expected "none" is therefore copied over
    // without using up a block, which keeps the later pieces lined up.
    for (const auto& slot : expected) {
      if (slot == "none") {
        placed.push_back("none");
        continue;
      }
      // Guards the index below: a plan with too few blocks ends the test with the message shown,
      // not with a read past the end.
      ASSERT_LT(next, response.blocks.size()) << r.message;
      const Block& b = response.blocks[next++];
      placed.push_back(std::to_string(b.start_min) + "-" + std::to_string(b.end_min));
    }
    EXPECT_EQ(placed, expected) << r.message;
  }
}

TEST(PlanLocal, JsonForms) {
  // The block carries an unknown member, which is ignored, and hours is written as an integer,
  // which a floating-point field accepts. The null projectId reads as no project.
  const std::string text = R"({"schemaVersion":1,"message":"写方案 1 小时","today":"2026-03-11",
    "blocks":[{"title":"x","date":"2026-03-11","startMin":540,"endMin":570,"unknown":1}],
    "tasks":[{"id":"t","title":"T","status":"done","hours":2}],"projects":[],"projectId":null,
    "labels":{"workout":"W","share":"S","timebox":"B","part":"P","wrapUp":"U"}})";
  auto r = read_json_text<Request>(text, request_from_json, ReadFailurePosition::none);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->tasks[0].hours, 2.0);
  EXPECT_FALSE(r->project_id.has_value());
  // The busy block 540-570 pushes the hour to 570-630. The placed block has neither project nor
  // task, so those keys are missing from it, while projectName is written as null.
  EXPECT_EQ(dump_json(plan_response_json(*plan_local(*r))),
            R"({"schemaVersion":1,"outcome":"planned","nextWeek":false,"blocks":[{"title":"方案","date":"2026-03-11",)"
            R"("startMin":570,"endMin":630,"category":"focus"}],"notes":[],"totalHours":1.0,"projectName":null})");

  // 540.0 and 5.4e2 equal 540 but are not written as integers, and 2147483648 is one more than a
  // 32-bit integer holds.
  for (const char* bad : {R"("startMin":540.0)", R"("startMin":5.4e2)", R"("startMin":2147483648)",
                          R"("startMin":540,"startMin":541)", R"("allDay":null)"}) {
    std::string changed = text;
    // 14 is the length of "startMin":540 with its quotes, so exactly that member is exchanged and
    // the comma after it stays.
    changed.replace(changed.find(R"("startMin":540)"), 14, bad);
    EXPECT_FALSE(read_json_text<Request>(changed, request_from_json).ok()) << bad;
  }

  // What the command's argument failure shows of a refused request.
  struct Refusal {
    std::string from, to;
    const char* reason;
  };
  // The position is switched off for these reads, so most reasons name just the type or field; the
  // duplicate key still gives its line and column. In the last row the replacement key is unknown
  // and ignored, which leaves the missing labels as the one reason.
  const Refusal refusals[] = {
      {R"("startMin":540)", R"("startMin":540.0)", "invalid type: floating point `540.0`, expected i32"},
      {R"("startMin":540)", R"("startMin":540,"startMin":541)", "duplicate field `startMin` at line 2 column 72"},
      {R"("startMin":540,)", "", "missing field `startMin`"},
      {R"("hours":2)", R"("hours":"2")", "invalid type: string \"2\", expected f64"},
      {R"("projects":[])", R"("projects":[["p","n"]])", "invalid type: sequence, expected struct Project"},
      {R"("projectId":null)", R"("projectId":7)", "invalid type: integer `7`, expected a string"},
      {R"("wrapUp":"U")", R"("wrapUp":null)", "invalid type: null, expected a string"},
      {R"("labels":{"workout":"W","share":"S","timebox":"B","part":"P","wrapUp":"U"})", R"("other":0)",
       "missing field `labels`"},
  };
  for (const auto& c : refusals) {
    std::string changed = text;
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    auto r = read_json_text<Request>(changed, request_from_json, ReadFailurePosition::none);
    // Stops here if the changed text was accepted, because the next line needs an error to
    // compare.
    ASSERT_FALSE(r.ok()) << changed;
    EXPECT_EQ(r.error(), c.reason) << changed;
  }
  // The rule against arrays holds for the request itself too, not just for the records inside it.
  EXPECT_EQ(read_json_text<Request>("[1]", request_from_json, ReadFailurePosition::none).error(),
            "invalid type: sequence, expected struct Request");
}

}  // namespace
}  // namespace zarp::calendar::planner
