// Keyword search over one owner's index: every query word becomes grams of
// the gram tokenizer, words that grams cannot prove are checked literally in
// each hit's text, and one page of ranked result records is answered.
//
// The query is built from Xapian::Query objects: the user's words are only
// ever terms, never query syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index {

inline constexpr size_t kMaxQueryCodePoints = 500;
inline constexpr std::uint64_t kMaxPageSize = 50;
// An excerpt starts this many code points before the first word's match and
// holds at most kExcerptCodePoints of the body.
inline constexpr size_t kExcerptLead = 60;
inline constexpr size_t kExcerptCodePoints = 240;

// 1 for 0, 50 above 50, else the limit itself.
std::uint64_t page_size(std::uint64_t limit);

struct ResultRecord {
  std::string key;
  std::string kind;
  std::optional<double> score;  // absent when not finite
  std::string title;
  std::string excerpt;
  std::string status;
  std::string project_id;
  std::string updated_at;
};

struct KeywordPage {
  std::vector<ResultRecord> results;  // best first
  std::uint64_t total = 0;            // every match (after the literal check)
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> next_offset;  // when more matches follow this page
};

// Fails with "搜索关键词过长" for a query over 500 code points (nothing is
// searched) and "SEARCH_INDEX: …" when the engine fails.
Result<KeywordPage> run_keyword_query(AccountIndex& index, const SearchQuery& query);

// {results, total, offset, nextOffset}; records as {key, kind, score, title,
// excerpt, status, projectId, updatedAt}.
Json keyword_page_json(const KeywordPage& page);

}  // namespace zarp::search_index
