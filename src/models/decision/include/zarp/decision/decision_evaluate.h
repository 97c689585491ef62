// Zero-shot decisions with the local model: every statement (a "noul"
// question's hypothesis, or each option of a "choice" or "score" question)
// is judged against the situation text by the natural-language-inference
// model, one premise-hypothesis pair per run; the model's three numbers feed
// the calendar library's decision scoring. The loaded model stays in a
// process-wide cache behind one lock: evaluations run one at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/decision/decision_request.h"
#include "zarp/decision/decision_model.h"
#include "zarp/model_runtime/onnx_runtime.h"
#include "zarp/model_runtime/tokenizer.h"

namespace zarp::decision {

namespace errors {
// Followed by the runtime's text.
inline constexpr std::string_view kLoadFailed = "无法载入本地判断模型：";
inline constexpr std::string_view kRunFailed = "本地判断失败：";
inline constexpr std::string_view kUnexpectedShape = "模型返回了意外的结果形状";
}  // namespace errors

inline constexpr size_t kMaxPairTokens = 512;

struct LoadedDecisionModel {
  model_runtime::Tokenizer tokenizer;
  model_runtime::OnnxSession session;
};

// The model cache: empty until the first evaluation that finds valid files.
struct DecisionState {
  std::mutex mutex;
  std::optional<LoadedDecisionModel> model;
};

// The process's cache.
DecisionState& decision_state();

// Runs `work` under the cache lock with the model loaded (loading it first
// when the cache is empty; a failed load leaves it empty). When `work` ends
// abnormally (throws), the cached model is dropped before the exception goes
// on, so the next call loads again rather than trusting a session that was
// in use when things went wrong.
Result<Json> with_loaded_model(DecisionState& state, const std::filesystem::path& folder,
                               const DecisionModelSource& source,
                               const std::function<Result<Json>(LoadedDecisionModel&)>& work);

// The model's three numbers for one premise-hypothesis pair.
Result<std::array<float, 3>> infer_decision_pair(LoadedDecisionModel& model, std::string_view premise,
                                                 std::string_view hypothesis);

// {"model", "calibrated": false, "answers": [...]}; blocking.
Result<Json> evaluate_decisions(const std::filesystem::path& folder, const calendar::DecisionRequest& request,
                                DecisionState& state, const DecisionModelSource& source);

}  // namespace zarp::decision
