/*
 * Checks scoring from request text to answer text, and the softmax on its own. Most cases go
 * through one helper that reads, scores and prints, so a single string comparison covers key
 * order, number format and failure text together. The softmax is also called directly with values
 * such as NaN, which the JSON cases do not supply.
 */
#include "zarp/calendar/decision/decision_scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarp/base/json_read.h"

namespace zarp::calendar {
namespace {

// The answer text for a request text, or the failure text.
std::string score(std::string_view request) {
  // The "read: " prefix separates failures of the reader from failures of score_decision, which
  // come back bare.
  auto input = read_json_text<ScoreInput>(request, score_input_from_json, ReadFailurePosition::none);
  if (!input.ok()) return "read: " + input.error();
  auto answer = score_decision(*input);
  return answer.ok() ? dump_json(*answer) : answer.error();
}

// The logits are inserted as raw JSON text, so a case can give a number such as 1e39 that does not
// fit in a float.
std::string two(std::string_view type, std::string_view a, std::string_view b) {
  return R"({"type":")" + std::string(type) + R"(","options":[{"id":"a","logit":)" + std::string(a) +
         R"(},{"id":"b","logit":)" + std::string(b) + "}]}";
}

TEST(DecisionScoring, AnswersByType) {
  struct Case {
    std::string request;
    const char* answer;
  };
  // Answers are compared digit for digit. For logits 0 and 1 the terms are 0.36788 and 1, so the
  // first probability is 0.36788 / 1.36788 = 0.26894. Three equal logits give thirds, and 0 + 0.5
  // / 3 + 1 / 3 = 0.5 on the scale.
  const Case cases[] = {
      // Equal logits: the last of the best wins a choice; a scale sits in the middle.
      {two("choice", "0", "0"),
       R"({"type":"choice","selected":"b","scores":[{"id":"a","score":0.5},{"id":"b","score":0.5}]})"},
      {two("score", "0", "0"),
       R"({"type":"score","value":0.5,"scores":[{"id":"a","score":0.5},{"id":"b","score":0.5}]})"},
      {two("noul", "0", "0"), R"({"type":"noul","value":0.5})"},
      {R"({"type":"score","options":[{"id":"x","logit":2},{"id":"y","logit":2},{"id":"z","logit":2}]})",
       R"({"type":"score","value":0.5,"scores":[{"id":"x","score":0.33333334},{"id":"y","score":0.33333334},{"id":"z","score":0.33333334}]})"},
      {two("choice", "0", "1"),
       R"({"type":"choice","selected":"b","scores":[{"id":"a","score":0.26894143},{"id":"b","score":0.7310586}]})"},
      // The largest logit is taken off first, so large logits do not overflow.
      {two("choice", "1000", "1001"),
       R"({"type":"choice","selected":"b","scores":[{"id":"a","score":0.26894143},{"id":"b","score":0.7310586}]})"},
      {two("choice", "1", "0.5"),
       R"({"type":"choice","selected":"a","scores":[{"id":"a","score":0.62245935},{"id":"b","score":0.37754068}]})"},
      // Ids that differ only by surrounding spaces are different ids.
      {R"({"type":"noul","options":[{"id":"a","logit":0},{"id":" a","logit":0}]})", R"({"type":"noul","value":0.5})"},
      // Unknown keys are skipped.
      {R"({"type":"noul","extra":[1],"options":[{"id":"a","logit":0,"more":true},{"id":"b","logit":0}]})",
       R"({"type":"noul","value":0.5})"},
  };
  for (const auto& c : cases) EXPECT_EQ(score(c.request), c.answer) << c.request;
}

TEST(DecisionScoring, FailuresInTheirOrder) {
  // One option over the maximum, with distinct ids o0 to o10 and finite logits, so only the count
  // can fail.
  std::string eleven = R"({"type":"choice","options":[)";
  for (int i = 0; i < 11; ++i)
    eleven += (i ? "," : "") + std::string(R"({"id":"o)") + std::to_string(i) + R"(","logit":0})";
  eleven += "]}";
  struct Case {
    std::string request;
    const char* text;
  };
  // Where a request has two faults, the text shows which check comes first: "Choice" with an
  // infinite logit reports the scores, and with finite logits it reports the type.
  const Case cases[] = {
      {R"({"type":"choice","options":[{"id":"a","logit":0}]})", "Need 2–10 scores"},
      {eleven, "Need 2–10 scores"},
      {R"({"type":"choice","options":[{"id":"a","logit":0},{"id":"a","logit":1}]})", "Score ids must be unique"},
      {R"({"type":"choice","options":[{"id":"   ","logit":0},{"id":"b","logit":1}]})", "Score ids must be unique"},
      {R"({"type":"choice","options":[{"id":"","logit":0},{"id":"b","logit":1}]})", "Score ids must be unique"},
      // Beyond single precision the logit is infinite; that is found before the type.
      {two("Choice", "1e39", "0"), "Invalid model scores"},
      {two("choice", "-1e39", "0"), "Invalid model scores"},
      {two("Choice", "0", "0"), "Invalid decision type"},
      {R"({"type":"noul","options":[{"id":"a","logit":0},{"id":"b","logit":0},{"id":"c","logit":0}]})",
       "Invalid decision type"},
      // Reading faults.
      {R"({"type":"choice"})", "read: missing field `options`"},
      {R"({"type":"choice","options":[{"id":"a"}]})", "read: missing field `logit`"},
      {R"({"type":"choice","options":[{"id":"a","logit":"1"}]})", R"(read: invalid type: string "1", expected f64)"},
  };
  for (const auto& c : cases) EXPECT_EQ(score(c.request), c.text) << c.request;
}

TEST(DecisionScoring, SoftmaxRefusesWhatIsNotFinite) {
  EXPECT_EQ(softmax_logits({}).error(), "Invalid model scores");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The bad value comes second, after a finite one, so checking only the first logit would not be
  // enough.
  for (float bad : {nan, inf, -inf}) {
    std::vector<float> logits{0.0f, bad};
    EXPECT_EQ(softmax_logits(logits).error(), "Invalid model scores");
  }
  std::vector<float> logits{-3.0f, 0.5f, 2.0f, 2.0f};
  auto p = *softmax_logits(logits);
  float sum = 0;
  for (float x : p) sum += x;
  // Rounding in single precision may leave the sum slightly off 1, hence the tolerance.
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // Equal logits go through identical operations, so exact equality holds.
  EXPECT_EQ(p[2], p[3]);
  // The common divisor cancels out, leaving exp(-3 - 0.5) = exp(-3.5).
  EXPECT_NEAR(p[0] / p[1], std::exp(-3.5f), 1e-6f);
}

}  // namespace
}  // namespace zarp::calendar
