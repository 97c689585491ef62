// A text tokenizer for transformer models, read from the "tokenizer.json"
// description that model repositories publish: added (special) tokens, the
// normalizer, the pre-tokenizer, a Unigram (SentencePiece) model and the
// post-processor that adds the special tokens, with truncation and padding
// set by the caller. The parts it supports are listed in
// docs/model-runtime.md; a description that uses another part is refused
// with a text that names it, never tokenized approximately.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::model_runtime {

struct Encoding {
  std::vector<int64_t> ids;
  std::vector<int64_t> type_ids;
  std::vector<std::string> tokens;
  std::vector<int64_t> attention_mask;  // 1 for real tokens, 0 for padding
};

struct Truncation {
  enum class Strategy { longest_first, only_first, only_second };
  enum class Direction { right, left };  // which end loses tokens
  size_t max_length = 512;               // special tokens included
  Strategy strategy = Strategy::longest_first;
  size_t stride = 0;
  Direction direction = Direction::right;
};

// Every encoding of a batch padded at the right to the batch's longest.
struct Padding {
  int64_t pad_id = 0;
  int64_t pad_type_id = 0;
  std::string pad_token = "[PAD]";
};

class Tokenizer {
 public:
  static Result<Tokenizer> from_file(const std::filesystem::path& path);
  static Result<Tokenizer> from_json(std::string_view text);

  // Refused when the stride does not fit the length left after the special
  // tokens of a pair.
  Status set_truncation(const Truncation& truncation);
  void set_padding(const Padding& padding) { padding_ = padding; }

  Result<Encoding> encode(std::string_view text, bool add_special_tokens = true) const;
  // The first text is sequence A, the second sequence B of the template.
  Result<Encoding> encode_pair(std::string_view first, std::string_view second, bool add_special_tokens = true) const;
  // Each text alone, then padded together when padding is set.
  Result<std::vector<Encoding>> encode_batch(const std::vector<std::string>& texts,
                                             bool add_special_tokens = true) const;

  std::optional<int64_t> token_to_id(std::string_view token) const;

  struct Parts;

 private:
  explicit Tokenizer(std::shared_ptr<const Parts> parts) : parts_(std::move(parts)) {}
  Result<Encoding> finish(Encoding first, std::optional<Encoding> second, bool add_special_tokens) const;

  std::shared_ptr<const Parts> parts_;
  std::optional<Truncation> truncation_;
  std::optional<Padding> padding_;
};

}  // namespace zarp::model_runtime
