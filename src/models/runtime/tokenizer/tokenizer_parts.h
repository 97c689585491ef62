// The parts of a tokenizer description, each built from its JSON object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/model_runtime/tokenizer.h"

namespace zarp::model_runtime {

// Text changed as a whole (no offsets are kept: nothing here needs them).
using Normalizer = std::function<std::string(std::string)>;
Result<Normalizer> normalizer_from_json(const Json& config);

// A piece of text on its way to the model; `at_start` marks the piece that
// begins the original text (the Metaspace "first" scheme asks for it).
struct Piece {
  std::string text;
  bool at_start = false;
};
using PreTokenizer = std::function<std::vector<Piece>(std::vector<Piece>)>;
Result<PreTokenizer> pre_tokenizer_from_json(const Json& config);

// SentencePiece's replacement of normalised characters, read from the
// "precompiled_charsmap" blob: a double-array trie (darts-clone layout) over
// UTF-8 keys and the replacement texts it points into.
class PrecompiledCharsmap {
 public:
  static Result<PrecompiledCharsmap> from_blob(std::string blob);
  // Each grapheme cluster (of fewer than 6 bytes) is replaced as a whole
  // when the trie knows it, else character by character.
  std::string normalize(std::string_view text) const;
  // The replacement of the shortest key that starts `chunk`, if any.
  std::optional<std::string_view> transform(std::string_view chunk) const;

 private:
  std::vector<uint32_t> units_;
  std::string replacements_;
};

// The Unigram model: the most probable segmentation of a piece under the
// vocabulary's log probabilities (Viterbi), unknown characters fused into one
// unknown token, bytes as <0xXX> tokens when the model falls back to bytes.
class UnigramModel {
 public:
  static Result<UnigramModel> from_json(const Json& config);
  // Appends the ids and tokens of one pre-tokenized piece.
  Status tokenize(std::string_view piece, std::vector<int64_t>& ids, std::vector<std::string>& tokens) const;
  std::optional<int64_t> id_of(std::string_view token) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::pair<std::string, double>> vocab_;
  std::unordered_map<std::string, int64_t, Hash, std::equal_to<>> ids_;
  std::optional<int64_t> unk_id_;
  bool byte_fallback_ = false;
  double min_score_ = 0;
  size_t longest_piece_ = 0;  // bytes
};

// Adds the special tokens of a single text or a pair and sets the type ids.
struct PostProcessor {
  struct Item {
    bool special = false;
    std::string name;  // the special token, or "A" / "B"
    int64_t type_id = 0;
  };
  std::vector<Item> single;
  std::vector<Item> pair;
  std::map<std::string, std::pair<std::vector<int64_t>, std::vector<std::string>>, std::less<>> specials;

  size_t added_tokens(bool is_pair) const;
  Encoding apply(Encoding first, std::optional<Encoding> second) const;
};
Result<std::optional<PostProcessor>> post_processor_from_json(const Json& config);

struct AddedToken {
  int64_t id = 0;
  std::string content;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = false;
  bool special = false;
};

struct Tokenizer::Parts {
  std::vector<AddedToken> added;
  std::optional<Normalizer> normalizer;
  std::optional<PreTokenizer> pre_tokenizer;
  UnigramModel model;
  std::optional<PostProcessor> post_processor;
};

namespace tokenizer_errors {
// Followed by the part's kind and its "type".
inline constexpr std::string_view kUnsupported = "unsupported tokenizer ";
inline constexpr std::string_view kBadDescription = "invalid tokenizer description: ";
}  // namespace tokenizer_errors

Failure unsupported_part(std::string_view kind, const Json& config);

}  // namespace zarp::model_runtime
