/*
 * Adds up reciprocal-rank scores per identifier over all rankings in one pass, then sorts the
 * totals. The order of first sighting is recorded beside each score because the hash table keeps
 * no order of its own. The JSON functions read the lists beforehand and write the result
 * afterwards in the order given.
 */
#include "zarp/calendar/search/rank_fusion.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "zarp/base/json_read.h"

namespace zarp::calendar {

std::vector<FusedRank> fuse_rankings(const std::vector<std::vector<std::string>>& rankings) {
  struct Entry {
    double score = 0.0;
    size_t first_seen = 0;
  };
  // Keys view the callers' texts, which outlive this call.
  std::unordered_map<std::string_view, Entry> table;
  size_t seen_counter = 0;
  for (const auto& ranking : rankings) {
    std::unordered_set<std::string_view> in_this_ranking;
    for (size_t i = 0; i < ranking.size(); ++i) {
      std::string_view id = ranking[i];
      // i still advances past a repeat, so in a, a, b the scores are 1/61 for a and 1/63 for b.
      if (!in_this_ranking.insert(id).second) continue;
      auto [it, inserted] = table.try_emplace(id);
      if (inserted) it->second.first_seen = ++seen_counter;
      it->second.score += 1.0 / (kRankFusionK + static_cast<double>(i + 1));
    }
  }
  std::vector<std::pair<std::string_view, Entry>> sorted(table.begin(), table.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // first_seen differs for each identifier, so no two entries compare equal and the unstable
    // sort still gives one fixed order.
    if (a.second.score != b.second.score) return a.second.score > b.second.score;
    return a.second.first_seen < b.second.first_seen;
  });
  std::vector<FusedRank> out;
  out.reserve(sorted.size());
  for (const auto& [id, entry] : sorted) out.push_back({std::string(id), entry.score});
  return out;
}

Result<std::vector<std::vector<std::string>>> fuse_request_from_json(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct FuseRequest"));
  return get_list<std::vector<std::string>>(value, "lists", json_as<std::vector<std::string>>);
}

Json fused_ranking_json(const std::vector<FusedRank>& fused) {
  Json answer = Json::array();
  for (const auto& rank : fused) answer.push_back(Json{{"id", rank.id}, {"score", rank.score}});
  return answer;
}

}  // namespace zarp::calendar
