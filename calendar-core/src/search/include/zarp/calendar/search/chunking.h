// Search chunking: every searchable item is cut into chunks of at most 480
// characters of body text, each led by the item's title and stamped with a
// fingerprint of its text. Lengths count Unicode scalar values, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

namespace errors {
inline constexpr std::string_view kTooManySearchItems = "Too many search items";
inline constexpr std::string_view kInvalidSearchItem = "Invalid search item";
}  // namespace errors

inline constexpr size_t kChunkBodyChars = 480;
inline constexpr size_t kChunkEarliestCut = 320;
inline constexpr size_t kChunkTitleChars = 80;
inline constexpr size_t kMaxSearchItems = 100'000;
inline constexpr std::string_view kChunkFingerprintPrefix = "chunk-v1";

struct SearchItem {
  std::string kind;  // "daily", "task" or "note" (checked by the exported function only)
  std::string id;
  std::string title;
  std::vector<std::string> blocks;  // the body, one text per paragraph or block
};

struct SearchChunk {
  std::string kind;
  std::string item_id;
  size_t index = 0;
  std::string text;  // the title line, then the chunk
  std::string hash;  // lower-case hex SHA-256 of "chunk-v1", a line feed and the text
};

// Runs of white space and control characters (0-31, 127-159) become one
// space; none are left at either end.
std::string collapse_whitespace(std::string_view text);

// The chunks of one item in index order; nothing to index gives none.
std::vector<SearchChunk> chunk_search_items(const SearchItem& item);

// The exported function's request {"items": [...]} and its checks: at most
// 100,000 items, each of a known kind with a non-empty id; the answer is the
// list of all chunks of all items.
Result<std::vector<SearchItem>> chunk_request_from_json(const Json& value);
Result<Json> chunk_search_request(const std::vector<SearchItem>& items);
Json search_chunk_json(const SearchChunk& chunk);

}  // namespace zarp::calendar
