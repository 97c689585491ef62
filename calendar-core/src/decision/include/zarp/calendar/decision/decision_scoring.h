// Decision scoring: model scores (logits) of the options of one question
// turned into probabilities and a decision. Three kinds of question:
// "choice" picks one option, "score" places the answer on a scale from the
// first option (0) to the last (1), "noul" is a two-way question answered by
// the probability of its first option. All arithmetic is single precision.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kInvalidModelScores = "Invalid model scores";
inline constexpr std::string_view kScoreCount = "Need 2–10 scores";
inline constexpr std::string_view kScoreIdsNotUnique = "Score ids must be unique";
inline constexpr std::string_view kInvalidDecisionType = "Invalid decision type";
}  // namespace errors

// Probabilities in the order of the logits: exp(l - max) over their sum.
// Fails with kInvalidModelScores for no logits or a logit that is not finite.
Result<std::vector<float>> softmax_logits(std::span<const float> logits);

// One option: its logit going in, its probability coming out.
struct ScoredOption {
  std::string id;
  float score = 0;
};

// The id of the most probable option; among equals the last one wins.
const std::string& chosen_option(const std::vector<ScoredOption>& probabilities);
// Sum over k of (k / (n - 1)) * p[k], in option order.
float scale_value(const std::vector<ScoredOption>& probabilities);
// [{"id","score"}...] in option order, the scores as single-precision numbers.
Json scores_json(const std::vector<ScoredOption>& probabilities);

// The request of the exported scoring function.
struct ScoreInput {
  std::string type;
  std::vector<ScoredOption> options;  // logits, held in single precision
};

// Reads {"type", "options": [{"id", "logit"}]}; unknown keys are skipped.
Result<ScoreInput> score_input_from_json(const Json& value);

// The answer object, {"type", then "selected" and "scores" (choice), "value"
// and "scores" (score) or "value" (noul)}, after the option count, the ids,
// the logits and the type have been checked in that order.
Result<Json> score_decision(const ScoreInput& input);

}  // namespace zarp::calendar
