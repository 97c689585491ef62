// An agent program's own sign-in, run in the agents' sandbox on the caller's
// terminal: the person talks to it there (a link to open, a code to paste),
// and a program file an agent changed cannot reach the program's data or the
// desktop on the way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zarp/agent/oneshot/once.h"
#include "zarp/base/result.h"

namespace zarp::agent::oneshot {

// Runs `program` with `args` in a folder of its own under
// env.folder_parent(), in a session of its own on this process's standard
// streams, and waits for it; its exit code (128 + the signal for one that
// was killed), or why it could not start.
Result<int> agent_sign_in_on_terminal(const OnceEnvironment& env, std::string_view agent_id,
                                      const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zarp::agent::oneshot
