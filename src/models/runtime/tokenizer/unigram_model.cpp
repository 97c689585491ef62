/*
 * Builds a scored vocabulary from JSON and splits text into the pieces whose scores sum highest.
 * Loading fills the score list, the map from text to list position, the longest piece length and
 * the lowest score, which tokenizing only reads. Tokenizing goes forward to find the best way to
 * reach later positions, backward to collect the chosen pieces, then forward again to turn them
 * into ids. The outputs are written only in that last pass, so a failure leaves them as they were.
 */
#include <algorithm>
#include <cstdio>
#include <limits>

#include "tokenizer_parts.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::model_runtime {
namespace {

// An unknown character costs this much below the least likely piece.
constexpr double kUnknownPenalty = 10.0;

// Two upper-case hex digits with a leading zero: byte 10 gives "<0x0A>". The six characters and
// the terminator fit the buffer.
std::string byte_token(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "<0x%02X>", byte);
  return text;
}

}  // namespace

Result<UnigramModel> UnigramModel::from_json(const Json& config) {
  const std::string* type = find_text_member(config, "type");
  if (type == nullptr || *type != "Unigram") return unsupported_part("model", config);
  const Json* vocab = find_member(config, "vocab");
  if (vocab == nullptr || !vocab->is_array() || vocab->empty())
    return fail(std::string(tokenizer_errors::kBadDescription) + "Unigram needs a vocabulary");
  UnigramModel model;
  // Starts at infinity so that the first entry sets the minimum; the vocabulary is known to be
  // non-empty here.
  model.min_score_ = std::numeric_limits<double>::infinity();
  for (const Json& entry : *vocab) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number())
      return fail(std::string(tokenizer_errors::kBadDescription) + "Unigram vocabulary entry");
    std::string piece = entry[0].get<std::string>();
    const double score = entry[1].get<double>();
    model.min_score_ = std::min(model.min_score_, score);
    model.longest_piece_ = std::max(model.longest_piece_, piece.size());
    // The first of two equal pieces keeps its id.
    model.ids_.try_emplace(piece, static_cast<int64_t>(model.vocab_.size()));
    // Comes after the map insert, which needs the size before the append as the id and copies the
    // text before it is moved. A duplicate still takes a position, so later ids keep matching the
    // JSON array.
    model.vocab_.emplace_back(std::move(piece), score);
  }
  const Json* unk = find_member(config, "unk_id");
  if (unk && !unk->is_null()) {
    auto id = to_i64(*unk);
    // The id must index the vocabulary; a null or absent one leaves the model without an unknown
    // token.
    if (!id.ok() || *id < 0 || static_cast<size_t>(*id) >= model.vocab_.size())
      return fail(std::string(tokenizer_errors::kBadDescription) + "Unigram unk_id");
    model.unk_id_ = *id;
  }
  model.byte_fallback_ = ZARP_TRY(get_or<bool>(config, "byte_fallback", false));
  return model;
}

std::optional<int64_t> UnigramModel::id_of(std::string_view token) const {
  auto it = ids_.find(token);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

Status UnigramModel::tokenize(std::string_view text, std::vector<int64_t>& ids,
                              std::vector<std::string>& tokens) const {
  if (text.empty()) return ok();
  // best[end]: the most probable segmentation of text[0, end).
  struct Node {
    double score = 0;
    size_t start = 0;
    int64_t id = -1;
    bool reached = false;
  };
  std::vector<Node> best(text.size() + 1);
  best[0].reached = true;
  // With a lowest score of -12, an unknown character costs -22.
  const double unknown_score = min_score_ - kUnknownPenalty;
  for (size_t start = 0; start < text.size();) {
    const size_t char_length = calendar::decode_utf8_at(text, start).length;
    const double here = best[start].score;
    bool single_char_piece = false;
    // Pieces that begin here, shortest first: on equal scores the first wins.
    for (size_t end = start + 1; end <= text.size() && end - start <= longest_piece_; ++end) {
      auto it = ids_.find(text.substr(start, end - start));
      if (it == ids_.end()) continue;
      Node& node = best[end];
      const double candidate = here + vocab_[static_cast<size_t>(it->second)].second;
      // With "a" at -1, "b" at -2 and "ab" at -2.5, position 2 is first reached by "ab" at -2.5;
      // "a" then "b" offers -3 and loses. On a tie the earlier start stays, that is the longer
      // last piece.
      if (!node.reached || candidate > node.score) node = Node{candidate, start, it->second, true};
      if (end - start == char_length) single_char_piece = true;
    }
    // A longer piece starting here does not count: the next character must be reachable too, since
    // the loop continues from there and reads its score.
    if (!single_char_piece) {
      if (!unk_id_) return fail(std::string(tokenizer_errors::kBadDescription) + "Unigram has no unk_id");
      Node& node = best[start + char_length];
      const double candidate = here + unknown_score;
      if (!node.reached || candidate > node.score) node = Node{candidate, start, *unk_id_, true};
    }
    start += char_length;
  }

  // Back from the end; runs of unknown pieces fuse into one unknown token.
  std::vector<std::string> pieces;
  std::string unknown_run;
  for (size_t end = text.size(); end > 0;) {
    const Node& node = best[end];
    const std::string piece(text.substr(node.start, end - node.start));
    if (unk_id_ && node.id == *unk_id_) {
      // The walk runs from right to left, so the text goes in front of the run.
      unknown_run.insert(0, piece);
    } else {
      if (!unknown_run.empty()) pieces.push_back(std::exchange(unknown_run, {}));
      pieces.push_back(piece);
    }
    end = node.start;
  }
  if (!unknown_run.empty()) pieces.push_back(std::move(unknown_run));
  std::reverse(pieces.begin(), pieces.end());

  for (auto& piece : pieces) {
    // A piece that is not in the vocabulary can only come from the unknown branch, so unk_id_ is
    // set whenever the code below falls through to it.
    if (auto id = id_of(piece)) {
      ids.push_back(*id);
      tokens.push_back(std::move(piece));
      continue;
    }
    if (byte_fallback_) {
      std::vector<int64_t> byte_ids;
      for (char c : piece)
        if (auto id = id_of(byte_token(static_cast<uint8_t>(c)))) byte_ids.push_back(*id);
      // All or nothing: a two-byte character becomes two byte tokens only if both exist, otherwise
      // the whole run becomes one unknown token.
      if (byte_ids.size() == piece.size()) {
        for (size_t i = 0; i < piece.size(); ++i) {
          ids.push_back(byte_ids[i]);
          tokens.push_back(byte_token(static_cast<uint8_t>(piece[i])));
        }
        continue;
      }
    }
    ids.push_back(*unk_id_);
    tokens.push_back(std::move(piece));  // the unknown text itself, as the token
  }
  return ok();
}

}  // namespace zarp::model_runtime
