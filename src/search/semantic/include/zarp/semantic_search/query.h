// Which item keys of an owner are closest in meaning to a query text: the
// query is embedded with the items' model, compared with every stored chunk
// vector of the owner's store, and each key scores by its best chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search {

inline constexpr size_t kMaxSemanticResults = 200;

struct ScoredKey {
  std::string key;
  float score = 0;  // best dot product of the signed-byte vectors / 16,129: about the cosine
};

// Best first, at most 200; nothing when switched off, the model is not
// ready, the query is blank, the store holds no keys or anything fails.
// Prefixes (such as "task:") keep only the keys beginning with one of them;
// none keeps all.
std::optional<std::vector<ScoredKey>> semantic_query_keys(SemanticRuntime& runtime, const std::string& owner,
                                                          const std::string& query,
                                                          const std::vector<std::string>& prefixes);

// The key's score: nothing when none of its hashes has a stored vector.
std::optional<float> score_key(const VectorStore& store, const std::vector<std::int8_t>& query,
                               const std::vector<std::string>& hashes);
// Every scored key of the store (store lock held), best first, ties by key,
// at most 200.
std::vector<ScoredKey> search_vectors(const VectorStore& store, const std::vector<std::int8_t>& query,
                                      const std::vector<std::string>& prefixes);

}  // namespace zarp::semantic_search
