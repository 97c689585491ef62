/*
 * Ranks an owner's item keys against a query text. The query is trimmed, embedded and quantized
 * like the stored chunks, then compared with each key's chunk vectors by a linear scan in memory.
 * The store's lock and the embedder's slot are taken in turn, not together.
 */
#include "zarp/semantic_search/query.h"

#include <algorithm>
#include <compare>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::semantic_search {

namespace {
constexpr float kScale = 127.0f * 127.0f;
}  // namespace

std::optional<float> score_key(const VectorStore& store, const std::vector<std::int8_t>& query,
                               const std::vector<std::string>& hashes) {
  // Optional rather than zero, so a key whose best product is negative still gets its score.
  std::optional<std::int64_t> best;
  for (const std::string& hash : hashes) {
    auto stored = store.vectors.find(hash);
    if (stored == store.vectors.end()) continue;
    const size_t n = std::min(query.size(), stored->second.size());
    std::int64_t product = 0;
    for (size_t i = 0; i < n; ++i) product += std::int64_t{query[i]} * std::int64_t{stored->second[i]};
    if (!best || product > *best) best = product;
  }
  if (!best) return std::nullopt;
  return static_cast<float>(*best) / kScale;
}

std::vector<ScoredKey> search_vectors(const VectorStore& store, const std::vector<std::int8_t>& query,
                                      const std::vector<std::string>& prefixes) {
  std::vector<ScoredKey> entries;
  for (const auto& [key, hashes] : store.chunks) {
    if (!prefixes.empty() && std::none_of(prefixes.begin(), prefixes.end(),
                                          [&](const std::string& prefix) { return key.starts_with(prefix); }))
      continue;
    if (auto score = score_key(store, query, hashes)) entries.push_back({key, *score});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const ScoredKey& a, const ScoredKey& b) {
    // The swapped arguments give the descending order: for a = 0.9 and b = 0.5 the comparison
    // yields less, and a comes first.
    const auto order = std::strong_order(b.score, a.score);  // highest first, in the floats' total order
    return order != 0 ? order < 0 : a.key < b.key;
  });
  if (entries.size() > kMaxSemanticResults) entries.resize(kMaxSemanticResults);
  return entries;
}

std::optional<std::vector<ScoredKey>> semantic_query_keys(SemanticRuntime& runtime, const std::string& owner,
                                                          const std::string& query,
                                                          const std::vector<std::string>& prefixes) {
  // The cheap refusals come first, so a blank query or an empty store does not load the model.
  if (!semantic_ready(runtime)) return std::nullopt;
  const std::string trimmed(calendar::trim_unicode_white_space(query));
  if (trimmed.empty()) return std::nullopt;
  auto store = open_vector_store(runtime, owner);
  if (!store.ok()) return std::nullopt;
  {
    std::lock_guard lock((*store)->mutex);
    if ((*store)->chunks.empty()) return std::nullopt;
  }
  std::vector<std::int8_t> quantized;
  {
    auto lease = load_embedder(runtime);
    if (!lease.ok()) return std::nullopt;
    auto vectors = lease->embedder->embed({trimmed});
    if (!vectors.ok() || vectors->empty()) return std::nullopt;
    quantized = quantize_vector(vectors->front());
  }
  // Locked afresh, since the store may have changed during the embedding; the scan sees its
  // present contents.
  std::lock_guard lock((*store)->mutex);
  return search_vectors(**store, quantized, prefixes);
}

}  // namespace zarp::semantic_search
