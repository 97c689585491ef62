// What the Outlook provider takes from its surroundings: where the stored
// sign-in lives, the wall clock and the public client it signs in with. The
// program uses outlook_env(); tests pass a temporary store, a settable clock
// and a client of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar::outlook {

struct OutlookEnv {
  credentials::CalendarCredentialPlaces places;
  std::function<int64_t()> now_ms;  // wall clock, 0 before 1970
  std::string client_id;            // outlook_client_id() in the program
};

OutlookEnv outlook_env();

// The client identifier of this build, white space around it removed (kept
// as it is when nothing would remain).
std::string outlook_client_id();

// Whole seconds of env.now_ms().
int64_t unix_now_secs(const OutlookEnv& env);

}  // namespace zarp::calendar::outlook
