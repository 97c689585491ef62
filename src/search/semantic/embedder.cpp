/*
 * Turns texts into unit-length vectors with a local transformer model. Loading verifies the files
 * first, then builds the tokenizer and the ONNX session that every later call uses. Embedding
 * tokenizes the whole batch, flattens it into row-major integer tensors, runs the session once and
 * hands the float output to the pooling function. That function needs the per-row attention masks
 * as well, to leave padding out of the mean.
 */
#include "zarp/semantic_search/embedder.h"

#include <algorithm>
#include <cmath>

#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {

namespace mr = model_runtime;

Result<Embedder> Embedder::load(const std::filesystem::path& model_folder, const ModelSource& source) {
  // Comes before the digest loop, which has nothing to compare with in an unconfigured source.
  if (!source.configured()) return fail(std::string(errors::kModelUnconfigured));
  for (const ModelFile& file : source.files)
    if (!ZARP_TRY(verify_model_file(model_folder / file.local_name, file.sha256)))
      return fail(std::string(errors::kModelInvalidPrefix) + file.local_name);

  auto load_failure = [](const std::string& text) { return fail(std::string(errors::kModelLoadPrefix) + text); };
  Result<mr::Tokenizer> tokenizer = mr::Tokenizer::from_file(model_folder / kTokenizerFileName);
  if (!tokenizer.ok()) return load_failure(tokenizer.error());
  mr::Truncation truncation;
  truncation.max_length = kMaxTokens;
  truncation.strategy = mr::Truncation::Strategy::longest_first;
  truncation.stride = 0;
  // Cutting on the right keeps a long text's beginning; what lies past the limit has no influence
  // on its vector.
  truncation.direction = mr::Truncation::Direction::right;
  if (Status set = tokenizer->set_truncation(truncation); !set.ok()) return load_failure(set.error());
  // Padding brings the texts of a batch to one length, which the rectangular tensors below depend
  // on.
  tokenizer->set_padding(mr::Padding{.pad_id = 0, .pad_type_id = 0, .pad_token = "[PAD]"});

  auto runtime = mr::ensure_onnx_runtime();
  if (!runtime.ok()) return load_failure(runtime.error());
  auto session = mr::OnnxSession::create(*runtime, model_folder / kModelFileName,
                                         mr::SessionSettings{.intra_op_threads = kIntraOpThreads});
  if (!session.ok()) return load_failure(session.error());
  return Embedder(std::move(tokenizer).value(), std::move(session).value());
}

Result<std::vector<std::vector<float>>> Embedder::embed(const std::vector<std::string>& texts) const {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  std::vector<mr::Encoding> encodings = ZARP_TRY(tokenizer_.encode_batch(texts, true));
  const size_t batch = encodings.size();
  const size_t length = encodings.front().ids.size();
  std::vector<int64_t> ids;
  std::vector<int64_t> mask;
  std::vector<std::vector<int64_t>> masks;
  ids.reserve(batch * length);
  mask.reserve(batch * length);
  for (mr::Encoding& encoding : encodings) {
    // Checked before anything is appended: a row of another length would shift all later rows in
    // the flat buffers.
    if (encoding.ids.size() != length || encoding.attention_mask.size() != length)
      return fail(std::string(errors::kEmbedPrefix) + "encodings of unequal length");
    ids.insert(ids.end(), encoding.ids.begin(), encoding.ids.end());
    mask.insert(mask.end(), encoding.attention_mask.begin(), encoding.attention_mask.end());
    // Moved only after its values were copied into the flat mask; pooling reads it again by row.
    masks.push_back(std::move(encoding.attention_mask));
  }
  const std::vector<int64_t> shape{static_cast<int64_t>(batch), static_cast<int64_t>(length)};
  const mr::Tensor input_ids = mr::Tensor::of_ints(shape, std::move(ids));
  const mr::Tensor attention_mask = mr::Tensor::of_ints(shape, std::move(mask));
  // All zeros because each text is a single segment, not a sentence pair.
  const mr::Tensor token_type_ids = mr::Tensor::of_ints(shape, std::vector<int64_t>(batch * length, 0));
  std::vector<std::pair<std::string, const mr::Tensor*>> inputs{{"input_ids", &input_ids},
                                                                {"attention_mask", &attention_mask}};
  // Passed only when the model declares it, since ONNX Runtime rejects input names the graph does
  // not have.
  if (session_.has_input("token_type_ids")) inputs.emplace_back("token_type_ids", &token_type_ids);

  Result<mr::Tensor> output = session_.run_first_output(inputs);
  if (!output.ok()) {
    // This kind keeps its own text; other run failures get the embedding prefix.
    if (output.is(mr::kinds::kNotFloatOutput)) return output.failure();
    return fail(std::string(errors::kEmbedPrefix) + output.error());
  }
  if (output->shape.empty()) return fail(std::string(errors::kEmbedShape));
  // The last dimension is the vector width. A negative one is raised to 0 before the cast, which
  // would otherwise wrap it to a huge size, and is then refused below.
  const auto hidden = static_cast<size_t>(std::max<int64_t>(output->shape.back(), 0));
  // The published model never answers fewer values; a model that does is refused.
  if (hidden == 0 || output->floats.size() < batch * length * hidden) return fail(std::string(errors::kEmbedShape));
  return mean_pool_normalize(output->floats, hidden, masks, length, 0, batch);
}

std::vector<std::vector<float>> mean_pool_normalize(const std::vector<float>& output, size_t hidden,
                                                    const std::vector<std::vector<int64_t>>& masks, size_t length,
                                                    size_t first_row, size_t rows) {
  std::vector<std::vector<float>> vectors;
  vectors.reserve(rows);
  // Rows index the output and masks by absolute position, while the result starts at 0: first_row
  // 2 with rows 3 reads rows 2 to 4 into entries 0 to 2.
  for (size_t b = first_row; b < first_row + rows; ++b) {
    std::vector<float> sum(hidden, 0.0f);
    float count = 0.0f;
    for (size_t t = 0; t < length; ++t) {
      if (masks[b][t] != 1) continue;
      count += 1.0f;
      // With length 8 and hidden 4, token 2 of row 1 starts at float (1 * 8 + 2) * 4 = 40.
      const float* token = output.data() + (b * length + t) * hidden;
      for (size_t h = 0; h < hidden; ++h) sum[h] += token[h];
    }
    // A row without real tokens divides its zero sum by 1 rather than 0.
    const float divisor = std::max(count, 1.0f);
    for (float& value : sum) value /= divisor;
    float squares = 0.0f;
    for (float value : sum) squares += value * value;
    // A mean of (3, 4) has norm 5 and becomes (0.6, 0.8). The floor keeps an all-zero mean a zero
    // vector instead of NaN, so that one result is not of unit length.
    const float norm = std::max(std::sqrt(squares), 1e-12f);
    for (float& value : sum) value /= norm;
    vectors.push_back(std::move(sum));
  }
  return vectors;
}

}  // namespace zarp::semantic_search
