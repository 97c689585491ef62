// The time block the storage benchmarks fill their workspaces with.
#pragma once

#include <string>

#include "zarp/base/json.h"

namespace zarp::bench {

// Wrapping keeps the values valid for any non-negative i: days 1 to 28, starts 0 to 1170 minutes.
// Block 45 falls on 2026-12-18, from 150 to 210, in project-45.
inline Json focus_block(int i, const std::string& title) {
  return Json{{"id", "block-" + std::to_string(i)},
              {"title", title},
              {"date", "2026-12-" + std::to_string(1 + i % 28)},
              {"startMin", (i % 40) * 30},
              {"endMin", (i % 40) * 30 + 60},
              {"category", "focus"},
              {"projectId", "project-" + std::to_string(i % 50)},
              {"status", "confirmed"},
              {"notes", "a short note carried in extras"}};
}

}  // namespace zarp::bench
