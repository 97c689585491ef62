/*
 * Turns JSON into a decision request and checks its limits, in two separate steps. Reading uses
 * tables that pair each key with a field reader, nested from request to question to option, and
 * settles only the shape. Validation then checks sizes, counts and unique ids, stopping at the
 * first failure. It should follow reading, because it treats each type other than noul as one with
 * options.
 */
#include "zarp/calendar/decision/decision_request.h"

#include <array>
#include <unordered_set>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// Sizes are in bytes, not characters: 16384 bytes hold at most 5461 three-byte characters.
constexpr size_t kMaxStateBytes = 16384;
constexpr size_t kMaxQuestions = 16;
constexpr size_t kMaxHypothesisBytes = 2048;
// Counts candidates over the whole request, not per question.
constexpr size_t kMaxCandidates = 32;

bool valid_hypothesis(std::string_view text) { return !is_blank(text) && text.size() <= kMaxHypothesisBytes; }

using records::Member;
using records::Presence;
using records::read_field;
using records::read_with;

constexpr std::array<Member<DecisionOption>, 2> kOptionMembers{{
    {"id", Presence::required, read_field<&DecisionOption::id>},
    {"hypothesis", Presence::required, read_field<&DecisionOption::hypothesis>},
}};

Result<DecisionOption> option_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct DecisionOption"));
  return records::read_record(value, "DecisionOption", kOptionMembers);
}

// The members of a question after its `type`, by variant: the member the
// other variant has is an unknown key of this one.
constexpr std::array<Member<DecisionQuestion>, 2> kNoulMembers{{
    {"id", Presence::required, read_field<&DecisionQuestion::id>},
    {"hypothesis", Presence::required, read_field<&DecisionQuestion::hypothesis>},
}};
// Both tables fill the same struct, so the field belonging to the other variant keeps its default
// value.
constexpr std::array<Member<DecisionQuestion>, 2> kOptionsMembers{{
    {"id", Presence::required, read_field<&DecisionQuestion::id>},
    {"options", Presence::required,
     read_with<&DecisionQuestion::options, records::read_list<DecisionOption, &option_from_json>>},
}};

// An internally tagged record: `type` names the variant, whose members are
// then read.
Result<DecisionQuestion> question_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "internally tagged enum DecisionQuestion"));
  const Json* type = ZARP_TRY(find_record_member(value, "type"));
  if (type == nullptr) return fail(missing_field_text("type"));
  std::string variant = ZARP_TRY(to_string_value(*type));
  // Checked before the other members are read, so an unknown type is reported as such and not as a
  // missing hypothesis or options.
  if (variant != "choice" && variant != "score" && variant != "noul")
    return fail("unknown variant `" + variant + "`, expected one of `choice`, `score`, `noul`");
  DecisionQuestion question;
  // choice and score share one table; afterwards only the stored type tells them apart.
  ZARP_TRY_STATUS(variant == "noul"
                      ? records::read_members<DecisionQuestion>(value, "DecisionQuestion", kNoulMembers, question)
                      : records::read_members<DecisionQuestion>(value, "DecisionQuestion", kOptionsMembers, question));
  question.type = std::move(variant);
  return question;
}

constexpr std::array<Member<DecisionRequest>, 2> kRequestMembers{{
    {"state", Presence::required, read_field<&DecisionRequest::state>},
    {"questions", Presence::required,
     read_with<&DecisionRequest::questions, records::read_list<DecisionQuestion, &question_from_json>>},
}};

}  // namespace

// Accepts blank ids or an empty question list if the shape is right; validate_decision_request
// refuses those.
Result<DecisionRequest> decision_request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct DecisionRequest"));
  return records::read_record(value, "DecisionRequest", kRequestMembers);
}

Status validate_decision_request(const DecisionRequest& request) {
  if (is_blank(request.state) || request.state.size() > kMaxStateBytes) return failure(errors::kDecisionState);
  if (request.questions.empty() || request.questions.size() > kMaxQuestions)
    return failure(errors::kDecisionQuestionCount);

  // A noul question adds one and the others add their number of options. Sixteen noul questions
  // reach only 16, so the limit of 32 matters only when options are present.
  size_t candidates = 0;
  // Holds views into the request's own strings, which stay unchanged during the call.
  std::unordered_set<std::string_view> question_ids;
  for (const auto& question : request.questions) {
    // insert reports false for an id already seen. Ids are compared byte by byte, so "a" and "A"
    // are different.
    if (is_blank(question.id) || !question_ids.insert(question.id).second) return failure(errors::kDecisionQuestionId);
    if (question.type == "noul") {
      if (!valid_hypothesis(question.hypothesis)) return failure(errors::kDecisionNoulHypothesis);
      candidates += 1;
      continue;
    }
    // "choice" and "score"; the reader admits no other type.
    if (question.options.size() < kMinDecisionOptions || question.options.size() > kMaxDecisionOptions)
      return failure(errors::kDecisionOptionCount);
    // Created anew for each question, so two questions may use the same option id.
    std::unordered_set<std::string_view> option_ids;
    for (const auto& option : question.options) {
      if (is_blank(option.id) || !option_ids.insert(option.id).second || !valid_hypothesis(option.hypothesis))
        return failure(errors::kDecisionOption);
    }
    candidates += question.options.size();
  }
  // Checked after the loop, so a fault in a single question is reported before the total.
  if (candidates > kMaxCandidates) return failure(errors::kDecisionCandidates);
  return ok();
}

}  // namespace zarp::calendar
