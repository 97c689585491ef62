// The local planner on a full week: 200 busy blocks and 100 unscheduled
// tasks, planned directly and through the JSON function (read, plan, write);
// and the most expensive requests within the request limits, each with the
// rise of the process's peak resident size over what it held before.
#include <benchmark/benchmark.h>

#include <fstream>

#include "peak_memory.h"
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

// --- the worst requests ------------------------------------------------------

// A request on Monday 2026-03-09 with the given message and nothing else.
planner::Request bare_request(std::string message) {
  planner::Request r;
  r.schema_version = 1;
  r.message = std::move(message);
  r.today = "2026-03-09";
  r.labels = {"健身", "准备分享", "专注时间", "{title}（第 {index} 段）", "{title}（收尾）"};
  return r;
}

// `piece` repeated while the message stays within `bytes`.
std::string repeated(std::string_view piece, size_t bytes) {
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

// Plans `request` (through plan_local_json when `json`), reporting the answer
// (its size, or the refusal) and how far the call raised the peak.
void measure_worst(benchmark::State& state, const planner::Request& request, bool json) {
  const std::string text = request_json(request);
  long before = 0;
  std::string outcome;
  size_t answer_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = zarp::bench::reset_peak();
    state.ResumeTiming();
    if (json) {
      auto answer = zarp::calendar::ffi::plan_local_json(text);
      answer_bytes = answer ? answer->size() : 0;
      outcome = answer ? "answered" : answer.error();
    } else {
      auto answer = planner::plan_local(request);
      answer_bytes = answer ? planner::plan_response_json(*answer).dump().size() : 0;
      outcome = answer ? "answered" : answer.error();
    }
  }
  state.counters["peak_rise_MiB"] = static_cast<double>(zarp::bench::status_kib("VmHWM") - before) / 1024.0;
  state.counters["answer_KiB"] = static_cast<double>(answer_bytes) / 1024.0;
  state.counters["request_KiB"] = static_cast<double>(text.size()) / 1024.0;
  state.SetLabel(outcome);
}

// Segments of 9,999 hours: 6,667 pieces each, none of which has room.
void BM_WorstHugeSegments(benchmark::State& state) {
  measure_worst(state, bare_request(repeated("a 9999小时，", static_cast<size_t>(state.range(0)))), true);
}
BENCHMARK(BM_WorstHugeSegments)->Arg(3'000)->Arg(32'768)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 busy blocks of one minute on every half hour of the week's days and
// a message of one-hour segments: every slot search meets a full day.
void BM_WorstFullWeekManySegments(benchmark::State& state) {
  planner::Request r = bare_request(repeated("x 1h，", 32'768));
  const char* days[] = {"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"};
  for (int i = 0; i < 10'000; ++i) {
    const int32_t start = 540 + (i / 5) % 18 * 30;
    r.blocks.push_back({"b", days[i % 5], start, start + 1, false, std::nullopt, std::nullopt, std::nullopt});
  }
  measure_worst(state, r, true);
}
BENCHMARK(BM_WorstFullWeekManySegments)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every count at its limit at once: 10,000 busy blocks as above, 10,000
// unscheduled tasks asked to be placed, 1,000 projects of 900 bytes whose
// names the task titles almost contain, and a 32,768-byte message of
// one-hour segments (the JSON stays under its 4 MiB limit).
void BM_WorstEveryCountAtItsLimit(benchmark::State& state) {
  const std::string ask = "把未排期的任务放进这周，每天最多 4 小时，";
  planner::Request r = bare_request(ask + repeated("x 1h，", 32'768 - ask.size()));
  const char* days[] = {"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"};
  for (int i = 0; i < 10'000; ++i) {
    const int32_t start = 540 + (i / 5) % 18 * 30;
    r.blocks.push_back({"b", days[i % 5], start, start + 1, false, std::nullopt, std::nullopt, std::nullopt});
  }
  const std::string stem(100, 'p');
  for (int i = 0; i < 10'000; ++i)
    r.tasks.push_back(
        {"t" + std::to_string(i), stem + std::to_string(i), "unscheduled", 0.25 + (i % 8) * 0.25, std::nullopt});
  for (int i = 0; i < 1'000; ++i) r.projects.push_back({"p" + std::to_string(i), std::string(900, 'p') + "q"});
  measure_worst(state, r, true);
}
BENCHMARK(BM_WorstEveryCountAtItsLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

// A piece label that names the title 10,000 times, and a title of 1,000
// bytes: every placed piece of the 100-hour segment is a 10 MB title.
void BM_WorstLabelExpansion(benchmark::State& state) {
  planner::Request r = bare_request(std::string(1'000, 'x') + " 100小时");
  r.labels.part = repeated("{title}", 70'000);
  measure_worst(state, r, true);
}
BENCHMARK(BM_WorstLabelExpansion)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest answer the bounds let through: a 10,000-hour segment with a
// title of 2 KB, whose 6,654 unplaced pieces are noted (about 14 MB).
void BM_WorstLargestAnswer(benchmark::State& state) {
  measure_worst(state, bare_request(std::string(2'000, 'x') + " 10000 小时"), true);
}
BENCHMARK(BM_WorstLargestAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

// A title of 32 KB and 900 project names of 4 KB that almost occur in it.
void BM_WorstProjectNames(benchmark::State& state) {
  planner::Request r = bare_request(std::string(32'700, 'x') + " 1h");
  for (int i = 0; i < 900; ++i) r.projects.push_back({"p" + std::to_string(i), std::string(4'095, 'x') + "y"});
  measure_worst(state, r, false);
}
BENCHMARK(BM_WorstProjectNames)->Unit(benchmark::kMillisecond)->Iterations(1);

// A segment of 10,900 opening quotes that never close.
void BM_WorstOpenQuotes(benchmark::State& state) {
  measure_worst(state, bare_request(repeated("「", 32'700) + " 1h"), true);
}
BENCHMARK(BM_WorstOpenQuotes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
