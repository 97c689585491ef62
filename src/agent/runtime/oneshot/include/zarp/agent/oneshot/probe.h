// The test of an installed agent that the settings page runs: is the program
// there, is it signed in, does it answer a trivial prompt. Every problem is
// one of the result kinds, never a failure of the call.
#pragma once

#include <string>
#include <string_view>

#include "zarp/agent/oneshot/once.h"

namespace zarp::agent::oneshot {

inline constexpr std::string_view kProbePrompt = "Reply with only: ok";

struct ProbeResult {
  bool ok = false;
  std::string kind;  // "success", "error", "timeout", "auth_failed" or "not_installed"
  std::string detail;
  std::string sample;  // the start of the reply, empty without one
};

// {"ok","kind","detail","sample"} in that order, compact.
std::string probe_result_json(const ProbeResult& result);

// The reply, without quotes, full stops and the like at its ends, is "ok"
// in any ASCII case.
bool reply_is_ok(std::string_view reply);

// An error saying the model cannot be used (the run may try another one).
bool error_is_model_unavailable(std::string_view error);

ProbeResult agent_probe_run(const OnceEnvironment& env, std::string_view agent_id);

}  // namespace zarp::agent::oneshot
