// The text embedding model: a transformer run with ONNX Runtime whose token
// vectors are averaged over the real tokens and scaled to unit length, one
// vector per text. Loaded on first use, after a last check of both files'
// digests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/model_runtime/onnx_runtime.h"
#include "zarp/model_runtime/tokenizer.h"
#include "zarp/semantic_search/model.h"

namespace zarp::semantic_search {

inline constexpr size_t kMaxTokens = 512;
inline constexpr int kIntraOpThreads = 2;

class Embedder {
 public:
  // Checks both digests ("SEMANTIC_MODEL_INVALID: " + name), reads the
  // tokenizer with truncation at 512 tokens and batch padding, and creates
  // the session with two intra-op threads ("SEMANTIC_MODEL_LOAD: " + text).
  static Result<Embedder> load(const std::filesystem::path& model_folder, const ModelSource& source);

  int dimension() const { return kDimension; }
  // One vector per text, in order; an empty list answers at once.
  Result<std::vector<std::vector<float>>> embed(const std::vector<std::string>& texts) const;

 private:
  Embedder(model_runtime::Tokenizer tokenizer, model_runtime::OnnxSession session)
      : tokenizer_(std::move(tokenizer)), session_(std::move(session)) {}
  model_runtime::Tokenizer tokenizer_;
  model_runtime::OnnxSession session_;
};

// For each row of [first_row, first_row + rows): the mean of the output's
// vectors at the positions whose mask is exactly 1 (divided by at least 1),
// then divided by its Euclidean norm (at least 1e-12). `output` is laid out
// [batch, length, hidden].
std::vector<std::vector<float>> mean_pool_normalize(const std::vector<float>& output, size_t hidden,
                                                    const std::vector<std::vector<int64_t>>& masks, size_t length,
                                                    size_t first_row, size_t rows);

}  // namespace zarp::semantic_search
