#include "zarp/calendar/decision/decision_request.h"

#include <unordered_set>

#include "zarp/base/json_read.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

constexpr size_t kMaxStateBytes = 16384;
constexpr size_t kMaxQuestions = 16;
constexpr size_t kMaxHypothesisBytes = 2048;
constexpr size_t kMinOptions = 2;
constexpr size_t kMaxOptions = 10;
constexpr size_t kMaxCandidates = 32;

bool valid_hypothesis(std::string_view text) { return !is_blank(text) && text.size() <= kMaxHypothesisBytes; }

Failure failure(std::string_view text) { return fail(std::string(text)); }

Result<DecisionOption> option_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct DecisionOption"));
  // One member at a time: leaving a braced initializer from inside ZARP_TRY
  // skips the destruction of the members already built.
  DecisionOption option;
  option.id = ZARP_TRY(get_string(value, "id"));
  option.hypothesis = ZARP_TRY(get_string(value, "hypothesis"));
  return option;
}

Result<DecisionQuestion> question_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "internally tagged enum DecisionQuestion"));
  DecisionQuestion question;
  const Json* type = ZARP_TRY(find_record_member(value, "type"));
  if (type == nullptr) return fail(missing_field_text("type"));
  question.type = ZARP_TRY(to_string_value(*type));
  if (question.type != "choice" && question.type != "score" && question.type != "noul")
    return fail("unknown variant `" + question.type + "`, expected one of `choice`, `score`, `noul`");
  question.id = ZARP_TRY(get_string(value, "id"));
  if (question.type == "noul") question.hypothesis = ZARP_TRY(get_string(value, "hypothesis"));
  else question.options = ZARP_TRY(get_list<DecisionOption>(value, "options", option_from_json));
  return question;
}

}  // namespace

Result<DecisionRequest> decision_request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct DecisionRequest"));
  DecisionRequest request;
  request.state = ZARP_TRY(get_string(value, "state"));
  request.questions = ZARP_TRY(get_list<DecisionQuestion>(value, "questions", question_from_json));
  return request;
}

Status validate_decision_request(const DecisionRequest& request) {
  if (is_blank(request.state) || request.state.size() > kMaxStateBytes) return failure(errors::kDecisionState);
  if (request.questions.empty() || request.questions.size() > kMaxQuestions)
    return failure(errors::kDecisionQuestionCount);

  size_t candidates = 0;
  std::unordered_set<std::string_view> question_ids;
  for (const auto& question : request.questions) {
    if (is_blank(question.id) || !question_ids.insert(question.id).second) return failure(errors::kDecisionQuestionId);
    if (question.type == "noul") {
      if (!valid_hypothesis(question.hypothesis)) return failure(errors::kDecisionNoulHypothesis);
      candidates += 1;
      continue;
    }
    // "choice" and "score"; the reader admits no other type.
    if (question.options.size() < kMinOptions || question.options.size() > kMaxOptions)
      return failure(errors::kDecisionOptionCount);
    std::unordered_set<std::string_view> option_ids;
    for (const auto& option : question.options) {
      if (is_blank(option.id) || !option_ids.insert(option.id).second || !valid_hypothesis(option.hypothesis))
        return failure(errors::kDecisionOption);
    }
    candidates += question.options.size();
  }
  if (candidates > kMaxCandidates) return failure(errors::kDecisionCandidates);
  return ok();
}

}  // namespace zarp::calendar
