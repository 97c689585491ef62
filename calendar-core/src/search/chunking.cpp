/*
 * Turns searchable items into fingerprinted text chunks. Text is collapsed as UTF-8, widened to
 * code points so that sizes and cuts count characters, cut block by block into pieces, and packed
 * in order into chunk bodies before the title goes in front and the hash is taken. On the request
 * path the JSON is read into items first, then the whole list is checked, and only then is
 * anything chunked, so one bad item gives an error and no partial answer.
 */
#include "zarp/calendar/search/chunking.h"

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

using Chars = std::u32string;

Chars to_chars(std::string_view text) {
  Chars out;
  // A code point takes at least one byte, so the byte count is an upper bound and the loop does
  // not reallocate.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto d = decode_utf8_at(text, pos);
    out.push_back(d.code_point);
    pos += d.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

// White space alone would miss most control characters: U+0001 separates words here although
// Unicode does not class it as white space.
bool is_separator(char32_t c) { return is_unicode_white_space(c) || c <= 31 || (c >= 127 && c <= 159); }

bool is_sentence_end(char32_t c) {
  switch (c) {
    case U'.':
    case U'!':
    case U'?':
    case U';':
    case U'\u2026':
    case U'\u3002':
    case U'\uFF01':
    case U'\uFF1F':
    case U'\uFF1B': return true;
    default: return false;
  }
}

// The result is a view into the caller's characters, so it must be copied before they go away.
std::u32string_view trim_spaces(std::u32string_view text) {
  while (!text.empty() && is_unicode_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_unicode_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// Where a window of kChunkBodyChars is cut: after its last sentence end, else
// after its last space, when that leaves at least kChunkEarliestCut
// characters; else at the window's end.
size_t cut_of(std::u32string_view window) {
  // pos is an index, so pos + 1 is the length kept: a stop at index 319 keeps 320 characters and
  // just qualifies.
  const auto at_least_earliest = [](size_t pos) { return pos != Chars::npos && pos + 1 >= kChunkEarliestCut; };
  size_t end = Chars::npos;
  for (size_t i = window.size(); i-- > 0;)
    if (is_sentence_end(window[i])) {
      end = i;
      break;
    }
  // Looking at the last sentence end is enough: if it lies too early, the ones before it lie
  // earlier still.
  if (at_least_earliest(end)) return end + 1;
  // A search for the plain space suffices because blocks arrive collapsed, with other white space
  // already turned into it.
  const size_t space = window.rfind(U' ');
  if (at_least_earliest(space)) return space + 1;
  return window.size();
}

// The pieces of one collapsed block, each at most kChunkBodyChars long.
void cut_block(const Chars& block, std::vector<Chars>& pieces) {
  if (block.size() <= kChunkBodyChars) {
    pieces.push_back(block);
    return;
  }
  std::u32string_view rest(block);
  // cut_of returns at least kChunkEarliestCut here, so rest shrinks in each round and the loop
  // ends.
  while (rest.size() > kChunkBodyChars) {
    const std::u32string_view window = rest.substr(0, kChunkBodyChars);
    const size_t cut = cut_of(window);
    // A cut after a space keeps that space at the window's end; trimming removes it from the
    // piece, while rest still advances by the full cut.
    const auto piece = trim_spaces(window.substr(0, cut));
    if (!piece.empty()) pieces.emplace_back(piece);
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == U' ') rest.remove_prefix(1);
  }
  if (!rest.empty()) pieces.emplace_back(rest);
}

Result<SearchItem> search_item_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct SearchItem"));
  SearchItem item;
  item.kind = ZARP_TRY(get_string(value, "kind"));
  item.id = ZARP_TRY(get_string(value, "id"));
  item.title = ZARP_TRY(get_or<std::string>(value, "title", ""));
  item.blocks = ZARP_TRY(get_list_or_empty<std::string>(value, "blocks", to_string_value));
  return item;
}

}  // namespace

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (size_t pos = 0; pos < text.size();) {
    const auto d = decode_utf8_at(text, pos);
    pos += d.length;
    if (is_separator(d.code_point)) {
      // Stays false until something is written, which drops a leading run. A trailing run sets it,
      // but no later character turns it into a space.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    append_utf8(out, d.code_point);
  }
  return out;
}

std::vector<SearchChunk> chunk_search_items(const SearchItem& item) {
  // The cut title is not trimmed again, so a space may end it, and its length does not count
  // towards the body's limit.
  const Chars title = to_chars(collapse_whitespace(item.title)).substr(0, kChunkTitleChars);

  std::vector<Chars> pieces;
  for (const auto& block : item.blocks) {
    const Chars collapsed = to_chars(collapse_whitespace(block));
    if (!collapsed.empty()) cut_block(collapsed, pieces);
  }

  std::vector<Chars> chunks;
  Chars current;
  for (const auto& piece : pieces) {
    // The 1 is the joining line feed. Pieces of 200, 200 and 200 give 401, which fits, then 602,
    // which does not, so the third opens a new chunk.
    if (!current.empty() && current.size() + 1 + piece.size() <= kChunkBodyChars) {
      current.push_back(U'\n');
      current += piece;
      continue;
    }
    // The moved-from string is assigned anew on the next line before it is read.
    if (!current.empty()) chunks.push_back(std::move(current));
    current = piece;
  }
  if (!current.empty()) chunks.push_back(std::move(current));

  std::vector<std::string> texts;
  const std::string title_text = to_utf8(title);
  for (const auto& chunk : chunks) texts.push_back(title.empty() ? to_utf8(chunk) : title_text + "\n" + to_utf8(chunk));
  if (chunks.empty() && !title.empty()) texts.push_back(title_text);

  std::vector<SearchChunk> out;
  out.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // The hash must be taken before texts[i] is moved into the chunk below.
    std::string hash = sha256_hex(std::string(kChunkFingerprintPrefix) + "\n" + texts[i]);
    out.push_back(SearchChunk{item.kind, item.id, i, std::move(texts[i]), std::move(hash)});
  }
  return out;
}

Result<std::vector<SearchItem>> chunk_request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct ChunkRequest"));
  return get_list<SearchItem>(value, "items", search_item_from_json);
}

Result<Json> chunk_search_request(const std::vector<SearchItem>& items) {
  if (items.size() > kMaxSearchItems) return fail(std::string(errors::kTooManySearchItems));
  for (const auto& item : items)
    if ((item.kind != "daily" && item.kind != "task" && item.kind != "note") || item.id.empty())
      return fail(std::string(errors::kInvalidSearchItem));
  // Starting from an explicit array makes an empty request answer [] rather than null.
  Json answer = Json::array();
  for (const auto& item : items)
    for (const auto& chunk : chunk_search_items(item)) answer.push_back(search_chunk_json(chunk));
  return answer;
}

Json search_chunk_json(const SearchChunk& chunk) {
  return Json{{"kind", chunk.kind},
              {"itemId", chunk.item_id},
              {"index", chunk.index},
              {"text", chunk.text},
              {"hash", chunk.hash}};
}

}  // namespace zarp::calendar
