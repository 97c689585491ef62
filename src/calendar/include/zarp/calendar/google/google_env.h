// What the Google provider takes from its surroundings: where the token
// record lives, the wall clock and the pause between retries. The program
// uses google_env(); tests build their own with a temporary store and a
// recorded pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar::google {

struct GoogleEnv {
  credentials::CalendarCredentialPlaces places;
  std::function<int64_t()> now_ms;                       // wall clock, 0 before 1970
  std::function<void(std::chrono::milliseconds)> pause;  // between retries
};

GoogleEnv google_env();

// Whole seconds of env.now_ms().
int64_t now_seconds(const GoogleEnv& env);

}  // namespace zarp::calendar::google
