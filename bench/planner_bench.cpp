// The local planner on a full week: 200 busy blocks and 100 unscheduled
// tasks, planned directly and through the JSON function (read, plan, write).
#include <benchmark/benchmark.h>

#include "zarp/base/json_read.h"
#include "zarp/calendar/ffi/json_functions.h"
#include "zarp/calendar/planner/plan_local.h"

namespace {

namespace planner = zarp::calendar::planner;

planner::Request busy_week() {
  planner::Request r;
  r.schema_version = 1;
  r.message =
      "把未排期的任务放进这周，每天最多 4 小时，每天健身 1 小时，写方案 4 小时，准备周五的分享 2 小时，下午评审 1 小时";
  r.today = "2026-03-09";  // a Monday
  r.labels = {"健身", "准备分享", "专注时间", "{title}（第 {index} 段）", "{title}（收尾）"};
  const char* days[] = {"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"};
  // Five recurring meetings a day, entered eight times each (several
  // calendars showing the same meeting): 200 busy blocks, room left between.
  const std::pair<int32_t, int32_t> meetings[] = {{540, 570}, {630, 660}, {840, 900}, {990, 1020}, {1200, 1260}};
  for (int i = 0; i < 200; ++i) {
    const auto [start, end] = meetings[(i / 5) % 5];
    r.blocks.push_back(
        {"会议 " + std::to_string(i), days[i % 5], start, end, false, "meeting", std::nullopt, std::nullopt});
  }
  for (int i = 0; i < 100; ++i)
    r.tasks.push_back({"t" + std::to_string(i), "任务 " + std::to_string(i), i % 7 == 0 ? "done" : "unscheduled",
                       0.25 + (i % 6) * 0.25, std::nullopt});
  r.projects = {{"p1", "方案"}, {"p-health", "健康"}};
  return r;
}

std::string request_json(const planner::Request& r) {
  zarp::Json blocks = zarp::Json::array(), tasks = zarp::Json::array(), projects = zarp::Json::array();
  for (const auto& b : r.blocks)
    blocks.push_back({{"title", b.title}, {"date", b.date}, {"startMin", b.start_min}, {"endMin", b.end_min}});
  for (const auto& t : r.tasks)
    tasks.push_back({{"id", t.id}, {"title", t.title}, {"status", t.status}, {"hours", t.hours}});
  for (const auto& p : r.projects) projects.push_back({{"id", p.id}, {"name", p.name}});
  const auto& l = r.labels;
  return zarp::dump_json(zarp::Json{
      {"schemaVersion", 1},
      {"message", r.message},
      {"today", r.today},
      {"blocks", blocks},
      {"tasks", tasks},
      {"projects", projects},
      {"labels",
       {{"workout", l.workout}, {"share", l.share}, {"timebox", l.timebox}, {"part", l.part}, {"wrapUp", l.wrap_up}}}});
}

void BM_PlanLocalWeek(benchmark::State& state) {
  const planner::Request request = busy_week();
  size_t blocks = 0;
  for (auto _ : state) {
    auto response = planner::plan_local(request);
    blocks = response->blocks.size();
    benchmark::DoNotOptimize(response);
  }
  state.counters["placed"] = static_cast<double>(blocks);
}
BENCHMARK(BM_PlanLocalWeek)->Unit(benchmark::kMicrosecond);

void BM_PlanLocalJsonWeek(benchmark::State& state) {
  const std::string text = request_json(busy_week());
  for (auto _ : state) benchmark::DoNotOptimize(zarp::calendar::ffi::plan_local_json(text));
  state.counters["request_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PlanLocalJsonWeek)->Unit(benchmark::kMicrosecond);

}  // namespace
