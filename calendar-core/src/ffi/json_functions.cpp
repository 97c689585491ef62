/*
 * Runs the JSON functions through one shared template, which fixes the order of steps and the
 * refusal texts. Each public function supplies its limits and texts, a reader that turns JSON into
 * a typed request, and a step that computes the answer as Json. Refusals travel back as Result
 * values, while exceptions from reading or computing pass through to the caller. Nothing is kept
 * between calls.
 */
#include "zarp/calendar/ffi/json_functions.h"

#include <exception>

#include "zarp/base/json_read.h"
#include "zarp/calendar/decision/decision_scoring.h"
#include "zarp/calendar/island/island_projection.h"
#include "zarp/calendar/planner/plan_local.h"
#include "zarp/calendar/search/chunking.h"
#include "zarp/calendar/search/rank_fusion.h"

namespace zarp::calendar::ffi {
namespace {

Failure refuse(std::string_view text) { return fail(std::string(text)); }

// Size, reading, the area's checks and answer, compact writing: in this order.
template <typename Request, typename Read, typename Run>
Result<std::string> run_json_function(std::string_view text, const JsonFunctionTexts& texts, Read&& read, Run&& run) {
  // Comparing sizes first bounds the parser's work; a text of exactly the limit passes.
  if (text.size() > texts.limit) return refuse(texts.too_large);
  Result<Request> request = read_json_text<Request>(text, read, ReadFailurePosition::none);
  // The reader's own error is dropped, so a syntax fault and a missing field give the same text.
  if (!request.ok()) return refuse(texts.invalid_json);
  // A refusal from the area's checks returns here with its own text.
  const Json answer = ZARP_TRY(run(*request));
  // Only the writing is guarded: an exception here becomes a refusal, one from the steps above
  // does not.
  try {
    return dump_json(answer);
  } catch (const std::exception&) {
    return refuse(texts.cannot_encode);
  }
}

}  // namespace

Result<std::string> chunk_search_items_json(std::string_view request) {
  return run_json_function<std::vector<SearchItem>>(request, kChunkTexts, chunk_request_from_json,
                                                    chunk_search_request);
}

Result<std::string> fuse_rankings_json(std::string_view request) {
  // Fusion yields a plain value, so the lambda only wraps it as a Result.
  return run_json_function<std::vector<std::vector<std::string>>>(
      request, kFuseTexts, fuse_request_from_json,
      [](const auto& lists) -> Result<Json> { return fused_ranking_json(fuse_rankings(lists)); });
}

Result<std::string> plan_local_json(std::string_view request) {
  return run_json_function<planner::Request>(request, kPlanTexts, planner::request_from_json,
                                             [](const planner::Request& r) -> Result<Json> {
                                               return planner::plan_response_json(ZARP_TRY(planner::plan_local(r)));
                                             });
}

Result<std::string> project_island_json(std::string_view request) {
  return run_json_function<ProjectionRequest>(
      request, kIslandTexts, projection_request_from_json,
      [](const ProjectionRequest& r) -> Result<Json> { return island_projection_json(ZARP_TRY(project_island(r))); });
}

Result<std::string> score_decision_json(std::string_view request) {
  return run_json_function<ScoreInput>(request, kScoreTexts, score_input_from_json, score_decision);
}

}  // namespace zarp::calendar::ffi
