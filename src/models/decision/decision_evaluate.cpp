/*
 * Answers questions about a premise by running a text-pair model on it and each hypothesis.
 * evaluate_decisions checks that the files are installed, then with_loaded_model locks the shared
 * state, loads the model if there is none and runs the work. Each question leads to one or more
 * infer_decision_pair calls, and softmax turns their raw outputs into the probabilities that are
 * reported.
 */
#include "zarp/decision/decision_evaluate.h"

#include "zarp/calendar/decision/decision_scoring.h"

namespace zarp::decision {
namespace {

using calendar::DecisionQuestion;
using calendar::ScoredOption;
using model_runtime::Tensor;

Result<LoadedDecisionModel> load(const std::filesystem::path& folder, const DecisionModelSource& source) {
  // Hashes are checked before any file is parsed, so a damaged one is reported by name. This
  // happens at loading, not at each evaluation.
  for (const auto& file : source.files)
    if (!ZARP_TRY(file_sha256_matches(folder / file.local_name, file.sha256)))
      return fail(file.local_name + std::string(errors::kCorruptSuffix));
  auto tokenizer = ZARP_TRY(model_runtime::Tokenizer::from_file(folder / kTokenizerFile));
  ZARP_TRY_STATUS(tokenizer.set_truncation(model_runtime::Truncation{kMaxPairTokens}));
  auto runtime = ZARP_TRY(model_runtime::ensure_onnx_runtime());
  auto session = model_runtime::OnnxSession::create(std::move(runtime), folder / kModelFile);
  if (!session.ok()) return fail(std::string(errors::kLoadFailed) + session.error());
  return LoadedDecisionModel{std::move(tokenizer), std::move(session).value()};
}

// The y1 of every option, as logits of the options.
Result<std::vector<ScoredOption>> score_decision_options(LoadedDecisionModel& model, std::string_view premise,
                                                         const DecisionQuestion& question) {
  std::vector<float> logits;
  // Each option costs one model run. First outputs of 2, 1 and 0 become about 0.67, 0.24 and 0.09.
  for (const auto& option : question.options)
    logits.push_back(ZARP_TRY(infer_decision_pair(model, premise, option.hypothesis))[0]);
  const std::vector<float> p = ZARP_TRY(calendar::softmax_logits(logits));
  std::vector<ScoredOption> out;
  for (size_t i = 0; i < p.size(); ++i) out.push_back({question.options[i].id, p[i]});
  return out;
}

Result<Json> answer(LoadedDecisionModel& model, std::string_view premise, const DecisionQuestion& question) {
  Json out{{"id", question.id}, {"type", question.type}};
  if (question.type == "noul") {
    const auto y = ZARP_TRY(infer_decision_pair(model, premise, question.hypothesis));
    // The middle output takes no part: {2, 5, 0} is reduced to {2, 0}, which gives a value of
    // about 0.88.
    const std::vector<float> entail_or_contradict{y[0], y[2]};
    out["value"] = json_f32(ZARP_TRY(calendar::softmax_logits(entail_or_contradict))[0]);
    return out;
  }
  const auto probabilities = ZARP_TRY(score_decision_options(model, premise, question));
  // A choice reports the winning option; the remaining types report a number computed from the
  // same scores.
  if (question.type == "choice") out["selected"] = calendar::chosen_option(probabilities);
  else out["value"] = json_f32(calendar::scale_value(probabilities));
  out["scores"] = calendar::scores_json(probabilities);
  return out;
}

}  // namespace

DecisionState& decision_state() {
  static DecisionState state;
  return state;
}

Result<Json> with_loaded_model(DecisionState& state, const std::filesystem::path& folder,
                               const DecisionModelSource& source,
                               const std::function<Result<Json>(LoadedDecisionModel&)>& work) {
  // Held while the work runs too, so evaluations sharing a state take turns on the model.
  std::lock_guard lock(state.mutex);
  // A failed load leaves the state empty, so the next call tries again. Once loaded, the model is
  // reused without looking at folder or source.
  if (!state.model) state.model = ZARP_TRY(load(folder, source));
  try {
    return work(*state.model);
  } catch (...) {
    // After an exception the model is dropped and the next call loads it afresh; an ordinary
    // failure result keeps it.
    state.model.reset();
    throw;
  }
}

Result<std::array<float, 3>> infer_decision_pair(LoadedDecisionModel& model, std::string_view premise,
                                                 std::string_view hypothesis) {
  const auto encoding = ZARP_TRY(model.tokenizer.encode_pair(premise, hypothesis));
  const auto length = static_cast<int64_t>(encoding.ids.size());
  // The leading 1 is the batch size: one pair per run.
  const Tensor ids = Tensor::of_ints({1, length}, encoding.ids);
  const Tensor mask = Tensor::of_ints({1, length}, encoding.attention_mask);
  auto output = model.session.run_first_output({{"input_ids", &ids}, {"attention_mask", &mask}});
  if (!output.ok()) {
    // This failure is passed on unchanged so that its kind survives; others become text behind the
    // run-failed prefix.
    if (output.is(model_runtime::kinds::kNotFloatOutput)) return output.failure();
    return fail(std::string(errors::kRunFailed) + output.error());
  }
  // Callers index positions 0 to 2, so any other size has to stop here.
  if (output->floats.size() != 3) return fail(std::string(errors::kUnexpectedShape));
  return std::array<float, 3>{output->floats[0], output->floats[1], output->floats[2]};
}

Result<Json> evaluate_decisions(const std::filesystem::path& folder, const calendar::DecisionRequest& request,
                                DecisionState& state, const DecisionModelSource& source) {
  // Missing files are reported even when a model was loaded earlier.
  if (!decision_model_installed(folder, source)) return fail(std::string(errors::kNotInstalled));
  return with_loaded_model(state, folder, source, [&](LoadedDecisionModel& model) -> Result<Json> {
    // Runs after loading, so a load failure is reported ahead of an invalid request.
    ZARP_TRY_STATUS(calendar::validate_decision_request(request));
    Json answers = Json::array();
    // The first question that fails ends the whole request, and earlier answers are discarded.
    for (const auto& question : request.questions) answers.push_back(ZARP_TRY(answer(model, request.state, question)));
    return Json{{"model", kModelId}, {"calibrated", false}, {"answers", std::move(answers)}};
  });
}

}  // namespace zarp::decision
