// Starting an agent program for a short answer with the user's login-shell
// search path as its PATH: the bounded runner that the agent definitions take
// as a seam, and the sign-in check that only looks at the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/runner.h"
#include "zarp/base/child_process.h"
#include "zarp/base/result.h"

namespace zarp::agent {

namespace errors {
// The runner's own failures; callers only tell "no answer" from an answer.
inline constexpr std::string_view kProgramNotStarted = "程序无法启动";
inline constexpr std::string_view kProgramTimedOut = "程序运行超时";
inline constexpr std::string_view kProgramOutputTooLarge = "程序输出过多";
}  // namespace errors

// This process's environment with PATH replaced by `search_path`.
std::vector<std::string> environment_with_path(const std::string& search_path);

// Runs `program` with `args` and PATH = `search_path` through the bounded
// command runner (own process group, killed at the limit, which is rounded up
// to whole seconds).
Result<ChildOutput> run_with_search_path(const std::string& program, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limit, const std::string& search_path);

// The runner above bound to one search path.
BoundedRunner bounded_runner_for(std::string search_path);

enum class SigninCheck : std::uint8_t { success = 0, failure = 1, not_started = 2 };

// How long a sign-in check may take.
inline constexpr int kSigninCheckSeconds = 8;

// Runs the program with its status arguments; success is exit status 0
// within the limit. What it prints is not looked at.
SigninCheck agent_signin_check(const std::string& program, std::span<const std::string_view> status_args,
                               const std::string& search_path);

}  // namespace zarp::agent
