// The one way this module starts an agent program for a short answer
// (its version, its help, its model list): a bounded run that the caller
// supplies, already set up with the login-shell search path as PATH and
// killing the program's process group when the limit passes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "zarp/base/child_process.h"
#include "zarp/base/result.h"

namespace zarp::agent {

// Runs `program` with `args` for at most `limit`. A failure means the
// program could not be started or did not end in time; a program that ran
// and failed is a ChildOutput with its exit status.
using BoundedRunner = std::function<Result<ChildOutput>(
    const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit)>;

}  // namespace zarp::agent
