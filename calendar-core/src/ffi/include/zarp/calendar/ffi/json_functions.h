// The five JSON functions behind the C interface, as C++: each takes the
// request text and answers compact JSON text or a refusal whose text is the
// detail of the C interface's InvalidInput error. Every function checks the
// request's size first, then reads it (any reading fault gives the function's
// invalid-JSON text), then runs the checks of its own area. An unexpected
// failure (a broken invariant) is an exception; the C layer contains it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::calendar::ffi {

struct JsonFunctionTexts {
  size_t limit;  // bytes, inclusive
  std::string_view too_large;
  std::string_view invalid_json;
  std::string_view cannot_encode;
};

inline constexpr JsonFunctionTexts kChunkTexts{67'108'864, "Search items are too large", "Invalid search items JSON",
                                               "Cannot encode search chunks"};
inline constexpr JsonFunctionTexts kFuseTexts{16'777'216, "Rankings are too large", "Invalid rankings JSON",
                                              "Cannot encode fused ranking"};
inline constexpr JsonFunctionTexts kPlanTexts{4'194'304, "Planner request is too large", "Invalid planner JSON",
                                              "Cannot encode planner response"};
inline constexpr JsonFunctionTexts kIslandTexts{65'536, "Island request is too large", "Invalid island JSON",
                                                "Cannot encode island projection"};
inline constexpr JsonFunctionTexts kScoreTexts{65'536, "Decision scores are too large", "Invalid decision JSON",
                                               "Cannot encode decision response"};

Result<std::string> chunk_search_items_json(std::string_view request);
Result<std::string> fuse_rankings_json(std::string_view request);
Result<std::string> plan_local_json(std::string_view request);
Result<std::string> project_island_json(std::string_view request);
Result<std::string> score_decision_json(std::string_view request);

}  // namespace zarp::calendar::ffi
