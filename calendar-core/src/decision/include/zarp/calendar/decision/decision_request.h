// The size and shape checks a decision request passes before any scoring.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kDecisionState = "state 必须包含 1–16384 字节的文本";
inline constexpr std::string_view kDecisionQuestionCount = "questions 必须包含 1–16 个问题";
inline constexpr std::string_view kDecisionQuestionId = "每个问题需要唯一且非空的 id";
inline constexpr std::string_view kDecisionNoulHypothesis = "noul 需要非空 hypothesis（最多 2048 字节）";
inline constexpr std::string_view kDecisionOptionCount = "每个 choice/score 问题需要 2–10 个选项";
inline constexpr std::string_view kDecisionOption = "选项需要唯一 id 和非空 hypothesis（最多 2048 字节）";
inline constexpr std::string_view kDecisionCandidates = "单次判断最多支持 32 个候选陈述";
}  // namespace errors

// How many options a choice or score question has, and the scores answer.
inline constexpr size_t kMinDecisionOptions = 2;
inline constexpr size_t kMaxDecisionOptions = 10;

struct DecisionOption {
  std::string id;
  std::string hypothesis;
};

struct DecisionQuestion {
  std::string id;
  std::string type;  // "choice", "score" or "noul"
  std::string hypothesis;
  std::vector<DecisionOption> options;
};

struct DecisionRequest {
  std::string state;
  std::vector<DecisionQuestion> questions;
};

// Reads {"state", "questions": [{"id", "type", and by type "options":
// [{"id", "hypothesis"}] or "hypothesis"}]}. The key the type does not read
// is ignored, as are unknown keys; a type outside the three is refused.
Result<DecisionRequest> decision_request_from_json(const Json& value);

// Nothing when the request may be scored, else the text of the first check
// that fails. Blank means Unicode white space only; lengths are bytes of the
// untrimmed text; ids compare untrimmed, byte for byte.
Status validate_decision_request(const DecisionRequest& request);

}  // namespace zarp::calendar
