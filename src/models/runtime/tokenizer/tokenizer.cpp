/*
 * Loads a tokenizer description and turns text into ids, tokens, type ids and an attention mask.
 * from_json builds the Parts once, and the encode calls then only read them. For each text,
 * encode_sequence takes out the added tokens, normalizes and pre-tokenizes the rest and runs the
 * model on the pieces. finish then truncates with room left for special tokens and lets the
 * post-processor add them. Padding comes last and only in encode_batch, as it needs the longest
 * result of the batch.
 */
#include "zarp/model_runtime/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "tokenizer_parts.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::model_runtime {
namespace {

// Descriptions of large vocabularies run to tens of megabytes.
constexpr size_t kMaxDescriptionBytes = 256 * 1024 * 1024;

Failure bad(std::string_view what) { return fail(std::string(tokenizer_errors::kBadDescription) + std::string(what)); }

// Used for the single_word rule; letters and digits of any script count, as does the underscore.
bool is_word_char(char32_t c) { return c == '_' || u_isalnum(static_cast<UChar32>(c)); }

// The character that ends text[0, pos), if any.
std::optional<char32_t> char_before(std::string_view text, size_t pos) {
  if (pos == 0) return std::nullopt;
  // Goes back over continuation bytes to the lead byte, at most 4 bytes from pos, the longest
  // UTF-8 character. Before the end of "é" (C3 A9) it steps from A9 to C3.
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
  return calendar::decode_utf8_at(text, start).code_point;
}

// A missing or null list means no added tokens; anything else that is not an array fails.
Result<std::vector<AddedToken>> added_tokens_from_json(const Json* list) {
  std::vector<AddedToken> out;
  if (list == nullptr || list->is_null()) return out;
  if (!list->is_array()) return bad("added_tokens");
  for (const Json& entry : *list) {
    AddedToken token;
    token.id = ZARP_TRY(get_i64(entry, "id"));
    token.content = ZARP_TRY(get_string(entry, "content"));
    token.single_word = ZARP_TRY(get_or<bool>(entry, "single_word", false));
    token.lstrip = ZARP_TRY(get_or<bool>(entry, "lstrip", false));
    token.rstrip = ZARP_TRY(get_or<bool>(entry, "rstrip", false));
    token.special = ZARP_TRY(get_or<bool>(entry, "special", false));
    // Unless the entry says otherwise, special tokens are searched for in the raw text and the
    // others in the normalized text.
    token.normalized = ZARP_TRY(get_or<bool>(entry, "normalized", !token.special));
    // Empty content would match everywhere without moving on, and split_on_added would not end.
    if (token.content.empty()) return bad("added token without content");
    out.push_back(std::move(token));
  }
  return out;
}

// A part of a text: an added token, or text still to be tokenized.
struct Segment {
  std::string text;
  // Null for plain text. It points into the list given to split_on_added, which must outlive the
  // segment and stay unchanged.
  const AddedToken* token = nullptr;
  bool at_start = false;  // text that begins the original input
};

// The longest added token (of the given normalized kind) at each position,
// leftmost first; lstrip and rstrip swallow the white space beside a match.
std::vector<Segment> split_on_added(const std::string& text, const std::vector<AddedToken>& added, bool normalized,
                                    bool at_start) {
  std::vector<Segment> out;
  // Everything before this offset is already in out or was swallowed by a token.
  size_t copied = 0;
  const auto white_before = [&](size_t pos) {
    // Stops at copied, so a token cannot take back white space that an earlier one has used.
    while (pos > copied) {
      const auto before = char_before(text, pos);
      if (!calendar::is_unicode_white_space(*before)) break;
      // Encoded again just to learn how many bytes the character takes.
      std::string utf8;
      calendar::append_utf8(utf8, *before);
      pos -= utf8.size();
    }
    return pos;
  };
  const auto white_after = [&](size_t pos) {
    while (pos < text.size()) {
      const auto d = calendar::decode_utf8_at(text, pos);
      if (!calendar::is_unicode_white_space(d.code_point)) break;
      pos += d.length;
    }
    return pos;
  };
  for (size_t pos = 0; pos < text.size();) {
    const AddedToken* found = nullptr;
    for (const auto& token : added) {
      if (token.normalized != normalized || text.compare(pos, token.content.size(), token.content) != 0) continue;
      // Text edges count as word borders. A single_word token "mask" is not found in "unmasked",
      // where letters stand on both sides.
      if (token.single_word) {
        const auto before = char_before(text, pos);
        const bool starts_word = !before || !is_word_char(*before);
        const size_t end = pos + token.content.size();
        const bool ends_word = end == text.size() || !is_word_char(calendar::decode_utf8_at(text, end).code_point);
        if (!starts_word || !ends_word) continue;
      }
      // Strictly longer, so of two tokens with the same content the first in the list wins.
      if (found == nullptr || token.content.size() > found->content.size()) found = &token;
    }
    if (found == nullptr) {
      // Moves by whole characters, so that no match is tried in the middle of one.
      pos += calendar::decode_utf8_at(text, pos).length;
      continue;
    }
    const size_t begin = found->lstrip ? white_before(pos) : pos;
    const size_t end = found->rstrip ? white_after(pos + found->content.size()) : pos + found->content.size();
    if (begin > copied) out.push_back(Segment{text.substr(copied, begin - copied), nullptr, at_start && copied == 0});
    // The segment holds the token's own content, without the white space it swallowed.
    out.push_back(Segment{found->content, found, false});
    copied = pos = end;
  }
  // Empty text gives no segment at all, so the later steps never see an empty one.
  if (copied < text.size()) out.push_back(Segment{text.substr(copied), nullptr, at_start && copied == 0});
  return out;
}

// Cuts the four parallel lists alike, so they have to be equally long. From 5 6 7 cut to two
// tokens, the direction right keeps 5 6 and the other keeps 6 7.
void truncate(Encoding& e, size_t length, Truncation::Direction direction) {
  if (e.ids.size() <= length) return;
  const auto keep = [&](auto& v) {
    if (direction == Truncation::Direction::right) v.resize(length);
    else v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(length));
  };
  keep(e.ids);
  keep(e.type_ids);
  keep(e.tokens);
  keep(e.attention_mask);
}

Encoding tokens_to_encoding(std::vector<int64_t> ids, std::vector<std::string> tokens, int64_t type_id) {
  Encoding e;
  // The sizes are read before ids is moved away.
  e.type_ids.assign(ids.size(), type_id);
  e.attention_mask.assign(ids.size(), 1);
  e.ids = std::move(ids);
  e.tokens = std::move(tokens);
  return e;
}

// Searches for added tokens twice: first in the raw text, then in what the normalizer made of the
// text in between. Added tokens go straight to the output and never reach the model. A failure in
// any piece fails the whole text.
Result<Encoding> encode_sequence(const Tokenizer::Parts& parts, std::string_view text, int64_t type_id) {
  std::vector<int64_t> ids;
  std::vector<std::string> tokens;
  for (auto& raw : split_on_added(std::string(text), parts.added, false, true)) {
    if (raw.token) {
      ids.push_back(raw.token->id);
      tokens.push_back(raw.token->content);
      continue;
    }
    // Only the text between raw tokens is normalized, so the content of those tokens cannot be
    // changed.
    std::string normalized = parts.normalizer ? (*parts.normalizer)(std::move(raw.text)) : std::move(raw.text);
    // at_start is passed on, so that only text which begins the input counts as first for
    // Metaspace.
    for (auto& segment : split_on_added(normalized, parts.added, true, raw.at_start)) {
      if (segment.token) {
        ids.push_back(segment.token->id);
        tokens.push_back(segment.token->content);
        continue;
      }
      std::vector<Piece> pieces{Piece{std::move(segment.text), segment.at_start}};
      if (parts.pre_tokenizer) pieces = (*parts.pre_tokenizer)(std::move(pieces));
      // The model adds to both lists, so the results of the pieces follow each other in text
      // order.
      for (const auto& piece : pieces) ZARP_TRY_STATUS(parts.model.tokenize(piece.text, ids, tokens));
    }
  }
  return tokens_to_encoding(std::move(ids), std::move(tokens), type_id);
}

}  // namespace

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path) {
  return from_json(ZARP_TRY(read_file(path, kMaxDescriptionBytes)));
}

// Parts is filled completely before the Tokenizer exists, so a failure leaves nothing half built.
// Normalizer, pre-tokenizer and post-processor may be missing or null; the model is required.
Result<Tokenizer> Tokenizer::from_json(std::string_view text) {
  auto parsed = parse_json(text, DuplicateKeys::keep_last);
  if (!parsed.ok()) return bad(parsed.error());
  const Json& config = *parsed;
  if (!config.is_object()) return bad("not an object");
  auto parts = std::make_shared<Parts>();
  parts->added = ZARP_TRY(added_tokens_from_json(find_member(config, "added_tokens")));
  if (const Json* n = find_member(config, "normalizer"); n && !n->is_null())
    parts->normalizer = ZARP_TRY(normalizer_from_json(*n));
  if (const Json* p = find_member(config, "pre_tokenizer"); p && !p->is_null())
    parts->pre_tokenizer = ZARP_TRY(pre_tokenizer_from_json(*p));
  const Json* model = find_member(config, "model");
  if (model == nullptr) return bad("no model");
  parts->model = ZARP_TRY(UnigramModel::from_json(*model));
  // Null is not filtered out here, as post_processor_from_json accepts it itself.
  if (const Json* post = find_member(config, "post_processor"))
    parts->post_processor = ZARP_TRY(post_processor_from_json(*post));
  return Tokenizer(std::move(parts));
}

// Measured against the special tokens of a pair, even if only single texts follow. With four of
// them, a length of 6 and a stride of 2 just fit, while 5 fails. After a failure the earlier
// setting stays in force.
Status Tokenizer::set_truncation(const Truncation& truncation) {
  const size_t added = parts_->post_processor ? parts_->post_processor->added_tokens(true) : 0;
  // The first test also keeps the unsigned subtraction from wrapping.
  if (truncation.max_length < added || truncation.max_length - added < truncation.stride)
    return fail("tokenizer stride set to " + std::to_string(truncation.stride) +
                ", which is greater than or equal to its effective max length of " +
                std::to_string(truncation.max_length < added ? 0 : truncation.max_length - added));
  truncation_ = truncation;
  return ok();
}

// Added tokens come before the model's vocabulary, so their id wins if both have the text.
std::optional<int64_t> Tokenizer::token_to_id(std::string_view token) const {
  for (const auto& added : parts_->added)
    if (added.content == token) return added.id;
  return parts_->model.id_of(token);
}

// Truncates first and adds special tokens afterwards, so the total keeps to max_length as long as
// the special tokens alone fit into it.
Result<Encoding> Tokenizer::finish(Encoding first, std::optional<Encoding> second, bool add_special_tokens) const {
  // Without special tokens the post-processor is skipped altogether, and with it the type ids of
  // its template.
  const PostProcessor* post = add_special_tokens && parts_->post_processor ? &*parts_->post_processor : nullptr;
  if (truncation_) {
    const size_t added = post ? post->added_tokens(second.has_value()) : 0;
    // The room left for the texts themselves, zero if the special tokens already fill the length.
    const size_t target = truncation_->max_length > added ? truncation_->max_length - added : 0;
    const auto direction = truncation_->direction;
    if (!second) {
      if (truncation_->strategy == Truncation::Strategy::only_second)
        return fail("Truncation error: Second sequence not provided");
      truncate(first, target, direction);
    } else if (first.ids.size() + second->ids.size() > target) {
      size_t n1 = first.ids.size(), n2 = second->ids.size();
      switch (truncation_->strategy) {
        case Truncation::Strategy::longest_first: {
          // The longer text loses tokens first; when both must lose, each
          // keeps half of the target, the second the odd token.
          const bool swapped = n1 > n2;
          // From here n1 is the shorter count and n2 the longer one.
          if (swapped) std::swap(n1, n2);
          // Lengths 1 and 4 with target 4 give n2 = 3, and the shorter text stays whole. If even
          // the shorter exceeds the target, n2 = n1 avoids a negative difference and leads to the
          // even split below.
          n2 = n1 > target ? n1 : std::max(n1, target - n1);
          if (n1 + n2 > target) {
            // Target 5 gives 2 and 3. n2 is the longer text's count here, so after a swap the odd
            // token goes to the first text.
            n1 = target / 2;
            n2 = n1 + target % 2;
          }
          // Back to the callers' order, as the cuts below expect n1 for first and n2 for second.
          if (swapped) std::swap(n1, n2);
          break;
        }
        case Truncation::Strategy::only_first:
        case Truncation::Strategy::only_second: {
          size_t& cut = truncation_->strategy == Truncation::Strategy::only_first ? n1 : n2;
          const size_t excess = n1 + n2 - target;
          // The chosen text must keep at least one token: lengths 6 and 3 with target 4 have 5 too
          // many, so only_first leaves 1 and only_second fails.
          if (cut <= excess)
            return fail("Truncation error: Sequence to truncate too short to respect the provided max_length");
          cut -= excess;
          break;
        }
      }
      truncate(first, n1, direction);
      truncate(*second, n2, direction);
    }
  }
  if (post) return post->apply(std::move(first), std::move(second));
  // No template to follow, so the second text is simply put behind the first, and each keeps its
  // own type ids.
  if (second) {
    first.ids.insert(first.ids.end(), second->ids.begin(), second->ids.end());
    first.type_ids.insert(first.type_ids.end(), second->type_ids.begin(), second->type_ids.end());
    first.tokens.insert(first.tokens.end(), second->tokens.begin(), second->tokens.end());
    first.attention_mask.insert(first.attention_mask.end(), second->attention_mask.begin(),
                                second->attention_mask.end());
  }
  return first;
}

Result<Encoding> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
  return finish(ZARP_TRY(encode_sequence(*parts_, text, 0)), std::nullopt, add_special_tokens);
}

// The types 0 and 1 given here show only when no post-processor runs, because apply sets its own.
Result<Encoding> Tokenizer::encode_pair(std::string_view first, std::string_view second,
                                        bool add_special_tokens) const {
  return finish(ZARP_TRY(encode_sequence(*parts_, first, 0)), ZARP_TRY(encode_sequence(*parts_, second, 1)),
                add_special_tokens);
}

// The first text that fails ends the batch with its error; no partial result is returned.
Result<std::vector<Encoding>> Tokenizer::encode_batch(const std::vector<std::string>& texts,
                                                      bool add_special_tokens) const {
  std::vector<Encoding> out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.push_back(ZARP_TRY(encode(text, add_special_tokens)));
  if (!padding_) return out;
  // encode has already truncated and added special tokens, so this is the final length without
  // padding.
  size_t longest = 0;
  for (const auto& e : out) longest = std::max(longest, e.ids.size());
  for (auto& e : out) {
    // Padding goes on the right. Lengths 4, 3 and 6 get 2, 3 and 0 pad tokens, with a 0 in the
    // attention mask for each.
    const size_t missing = longest - e.ids.size();
    e.ids.insert(e.ids.end(), missing, padding_->pad_id);
    e.type_ids.insert(e.type_ids.end(), missing, padding_->pad_type_id);
    e.tokens.insert(e.tokens.end(), missing, padding_->pad_token);
    e.attention_mask.insert(e.attention_mask.end(), missing, 0);
  }
  return out;
}

}  // namespace zarp::model_runtime
