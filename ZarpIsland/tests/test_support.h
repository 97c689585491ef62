// What the model tests share: a host callback that keeps the texts the
// island sends, and snapshot texts built from a valid base.
#pragma once

#include <string>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::native_island::testing {

// Texts the model sent through its callback, oldest first.
std::vector<std::string>& sent();
void record_sent(const char* json);

// A valid snapshot with one task "t1" (two steps with ids "s1", "s2").
Json base_snapshot(std::int64_t revision = 1);
// A task object with every required member.
Json task(const std::string& id, const std::string& title);

}  // namespace zarp::native_island::testing
