/*
 * Turns the logits of one question into an answer object. Input is read from JSON into a
 * ScoreInput, and score_decision then checks it, runs the softmax and lets the type pick which
 * answer helper to use. The helpers index and divide without checks of their own, so they rely on
 * the option count having been checked first.
 */
#include "zarp/calendar/decision/decision_scoring.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "zarp/base/json_read.h"
#include "zarp/calendar/decision/decision_request.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// A JSON number held in single precision; beyond its range it is infinite
// (and then refused as a model score), as an IEEE conversion gives.
float to_single(double value) {
  // Casting a finite double outside the float range is undefined in C++, so those values are
  // caught before the cast; 1e39 becomes infinity. NaN and infinities pass through the cast
  // unchanged.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax && std::isfinite(value)) return std::numeric_limits<float>::infinity();
  if (value < -kMax && std::isfinite(value)) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

Result<ScoredOption> scored_option_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ScoredOption"));
  ScoredOption option;
  option.id = ZARP_TRY(get_string(value, "id"));
  option.score = to_single(ZARP_TRY(get_f64(value, "logit")));
  return option;
}

}  // namespace

Result<std::vector<float>> softmax_logits(std::span<const float> logits) {
  if (logits.empty()) return failure(errors::kInvalidModelScores);
  float max = -std::numeric_limits<float>::infinity();
  for (float logit : logits) {
    if (!std::isfinite(logit)) return failure(errors::kInvalidModelScores);
    if (logit > max) max = logit;
  }
  std::vector<float> out;
  out.reserve(logits.size());
  float sum = 0.0f;
  for (float logit : logits) {
    // Subtracting the maximum keeps every exponent at or below 0, so no term exceeds 1 and the
    // largest is exactly 1. The sum is therefore at least 1 and can be divided by. Logits 1000 and
    // 1001 give 0.368 and 1, then 0.269 and 0.731.
    out.push_back(std::exp(logit - max));
    sum += out.back();
  }
  for (float& p : out) p /= sum;
  return out;
}

// Needs at least one option. The reference points into the argument, which must outlive its use.
const std::string& chosen_option(const std::vector<ScoredOption>& probabilities) {
  size_t best = 0;
  for (size_t i = 1; i < probabilities.size(); ++i)
    if (probabilities[i].score >= probabilities[best].score) best = i;
  return probabilities[best].id;
}

float scale_value(const std::vector<ScoredOption>& probabilities) {
  const float last = static_cast<float>(probabilities.size() - 1);
  float value = 0.0f;
  for (size_t k = 0; k < probabilities.size(); ++k) value += (static_cast<float>(k) / last) * probabilities[k].score;
  return value;
}

Json scores_json(const std::vector<ScoredOption>& probabilities) {
  Json list = Json::array();
  for (const auto& option : probabilities) list.push_back(Json{{"id", option.id}, {"score", json_f32(option.score)}});
  return list;
}

Result<ScoreInput> score_input_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ScoreInput"));
  ScoreInput input;
  input.type = ZARP_TRY(get_string(value, "type"));
  input.options = ZARP_TRY(get_list<ScoredOption>(value, "options", scored_option_from_json));
  return input;
}

Result<Json> score_decision(const ScoreInput& input) {
  const auto& options = input.options;
  if (options.size() < kMinDecisionOptions || options.size() > kMaxDecisionOptions) return failure(errors::kScoreCount);
  // The views point at the ids inside `input`, which stays unchanged while the set lives. A blank
  // id gets the same failure as a repeated one.
  std::unordered_set<std::string_view> ids;
  for (const auto& option : options)
    if (is_blank(option.id) || !ids.insert(option.id).second) return failure(errors::kScoreIdsNotUnique);

  std::vector<float> logits;
  for (const auto& option : options) logits.push_back(option.score);
  const std::vector<float> p = ZARP_TRY(softmax_logits(logits));
  // Copying the options keeps ids and order; only the scores are replaced, index by index.
  std::vector<ScoredOption> probabilities = options;
  for (size_t i = 0; i < p.size(); ++i) probabilities[i].score = p[i];

  if (input.type == "choice")
    return Json{{"type", "choice"}, {"selected", chosen_option(probabilities)}, {"scores", scores_json(probabilities)}};
  if (input.type == "score")
    return Json{
        {"type", "score"}, {"value", json_f32(scale_value(probabilities))}, {"scores", scores_json(probabilities)}};
  // A noul with any other number of options falls through to the type failure.
  if (input.type == "noul" && probabilities.size() == 2)
    return Json{{"type", "noul"}, {"value", json_f32(probabilities[0].score)}};
  return failure(errors::kInvalidDecisionType);
}

}  // namespace zarp::calendar
