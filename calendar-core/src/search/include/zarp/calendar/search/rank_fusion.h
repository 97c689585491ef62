// Reciprocal-rank fusion of several best-first rankings into one.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar {

// The fusion constant: rank r (from 1) contributes 1 / (kRankFusionK + r).
inline constexpr double kRankFusionK = 60.0;

struct FusedRank {
  std::string id;
  double score = 0.0;
};

// Every identifier of every ranking once, best first. A repeat inside one
// ranking counts only at its first position (but still uses up a position);
// equal scores keep the identifier that was met first. Ids compare byte for byte.
std::vector<FusedRank> fuse_rankings(const std::vector<std::vector<std::string>>& rankings);

// The exported function's request {"lists": [[id...]...]} and its answer
// [{"id", "score"}...], best first.
Result<std::vector<std::vector<std::string>>> fuse_request_from_json(const Json& value);
Json fused_ranking_json(const std::vector<FusedRank>& fused);

}  // namespace zarp::calendar
