/*
 * Checks the rules that the JSON functions share by running the same cases over a table of
 * functions, each with its texts and one valid request. Bad inputs are derived from that valid
 * request by padding, repeating or appending, so a new table entry is covered by the loops at
 * once. The last test uses hand-written requests that read correctly but fail in the function's
 * own area.
 */
#include "zarp/calendar/ffi/json_functions.h"

#include <gtest/gtest.h>

namespace zarp::calendar::ffi {
namespace {

using Function = Result<std::string> (*)(std::string_view);

struct Entry {
  const char* name;
  Function function;
  const JsonFunctionTexts& texts;
  std::string valid;  // a request the function answers
};

// Built on the first call and then shared. The order matters: the last test takes the planner's
// request by index 2.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> all = {
      {"chunk", chunk_search_items_json, kChunkTexts, R"({"items":[]})"},
      {"fuse", fuse_rankings_json, kFuseTexts, R"({"lists":[]})"},
      {"plan", plan_local_json, kPlanTexts,
       R"({"schemaVersion":1,"message":"","today":"2026-03-14","blocks":[],"tasks":[],"projects":[],)"
       R"("labels":{"workout":"W","share":"S","timebox":"B","part":"P","wrapUp":"U"}})"},
      {"island", project_island_json, kIslandTexts, R"({"nowMs":0,"remainingMs":0,"durationMs":1,"status":"idle"})"},
      {"score", score_decision_json, kScoreTexts,
       R"({"type":"noul","options":[{"id":"a","logit":0},{"id":"b","logit":0}]})"},
  };
  return all;
}

// Reduces a result to one comparable string; the content of a successful answer is not looked at.
std::string outcome(const Result<std::string>& r) { return r.ok() ? "ok" : r.error(); }

TEST(JsonFunctions, SizeLimitIsInclusiveAndComesFirst) {
  for (const auto& e : entries()) {
    SCOPED_TRACE(e.name);
    std::string request = e.valid;
    request.resize(e.texts.limit, ' ');  // trailing white space is read
    EXPECT_EQ(outcome(e.function(request)), "ok");
    request.push_back(' ');
    EXPECT_EQ(outcome(e.function(request)), e.texts.too_large);
    request.assign(e.texts.limit + 1, '{');  // not JSON: refused by size alone
    EXPECT_EQ(outcome(e.function(request)), e.texts.too_large);
  }
}

TEST(JsonFunctions, ReadingFaultsGiveOneTextPerFunction) {
  for (const auto& e : entries()) {
    SCOPED_TRACE(e.name);
    // Puts the first member in twice: the island request becomes
    // {"nowMs":0,"nowMs":0,"remainingMs":0 and so on.
    const std::string repeated_first_key = "{" + e.valid.substr(1, e.valid.find(',') - 1) + "," + e.valid.substr(1);
    for (const std::string& bad : {std::string(), std::string("   "), e.valid + "x", e.valid + ",", std::string("null"),
                                   std::string("[]"), std::string("{}"), repeated_first_key})
      EXPECT_EQ(outcome(e.function(bad)), e.texts.invalid_json) << bad;
    EXPECT_EQ(outcome(e.function(" \n" + e.valid + "\t ")), "ok");
    // The unknown member holds a repeated key of its own, which must be skipped without a fault;
    // substr(1) drops the valid request's opening brace.
    EXPECT_EQ(outcome(e.function(R"({"unknown":{"a":1,"a":2},)" + e.valid.substr(1))), "ok");
  }
}

TEST(JsonFunctions, AreaFailuresPassThroughUnchanged) {
  EXPECT_EQ(outcome(chunk_search_items_json(R"({"items":[{"kind":"note","id":""}]})")), "Invalid search item");
  // Differs from the accepted request only in the capital I, so the status is matched by exact
  // case.
  EXPECT_EQ(outcome(project_island_json(R"({"nowMs":0,"remainingMs":0,"durationMs":1,"status":"Idle"})")),
            "Invalid island timer snapshot");
  // 1e39 is a valid JSON number but exceeds the largest single-precision value, about 3.4e38.
  EXPECT_EQ(outcome(score_decision_json(R"({"type":"x","options":[{"id":"a","logit":0},{"id":"b","logit":1e39}]})")),
            "Invalid model scores");
  std::string plan = entries()[2].valid;
  // The new date keeps the ten-character form but names a day February does not have, so reading
  // succeeds and the date check refuses it.
  plan.replace(plan.find("2026-03-14"), 10, "2026-02-30");
  EXPECT_EQ(outcome(plan_local_json(plan)), "Invalid civil date");
}

}  // namespace
}  // namespace zarp::calendar::ffi
