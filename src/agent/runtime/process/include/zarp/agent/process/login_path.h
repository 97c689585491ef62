// The search path every agent child gets: what the user's login shell reports
// as PATH, merged with this process's PATH and the well-known per-user and
// system tool folders that exist. Programs started from a desktop launcher
// inherit a short PATH, while agent programs live where only the login shell
// (version managers, package managers) puts them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::agent {

// Printed on both sides of the shell's PATH so that banners of its start-up
// files cannot be taken for it.
inline constexpr std::string_view kLoginPathMarker = "__ZARP_AGENT_PATH__";

// The probe limits, in whole seconds: the plain login shell ("-lc") and the
// interactive login shell ("-ilc"), which reads more start-up files.
inline constexpr int kLoginProbeSeconds = 3;
inline constexpr int kInteractiveProbeSeconds = 5;

// The cached search path, computed on the first call (blocks up to about the
// longer probe limit). Folders joined with ":", none empty, none twice. Call
// from worker threads, never from an event loop.
std::string login_shell_path();
// Computes the path again, replaces the cached one and returns it (agent
// detection on the user's request).
std::string login_shell_path_refresh();

// What discovery reads from the process; taken from the environment by
// login_shell_path, given explicitly by tests.
struct LoginPathInputs {
  std::string shell{};
  std::optional<std::string> home{};
  std::optional<std::string> process_path{};
  // PNPM_HOME, VOLTA_HOME, BUN_INSTALL, NPM_CONFIG_PREFIX, N_PREFIX, FNM_DIR
  // and NVM_DIR, those that are set.
  std::map<std::string, std::string> variables{};
  int plain_probe_seconds = kLoginProbeSeconds;
  int interactive_probe_seconds = kInteractiveProbeSeconds;
};

// The inputs of this process: SHELL (when unset or not valid text, the
// password database's shell for this user, else "/bin/sh"), HOME, PATH and
// the variables above.
LoginPathInputs login_path_inputs_from_environment();

// One discovery: both shell probes in parallel, then the list built in order.
std::string login_path_discover(const LoginPathInputs& inputs);

// Runs `shell` with `flag` and the probe command; the PATH between the two
// markers, or nothing (relative shell, no start, time-out, too much output,
// no marker pair, an empty value or one with a line feed).
std::optional<std::string> login_shell_probe(const std::string& shell, std::string_view flag, int limit_seconds);

// The PATH between the first marker and the next one in `output`.
std::optional<std::string> login_path_from_output(std::string_view output);

// The version named by a version manager's alias file ("20", "v20.11.0"):
// its numbers, or nothing when the file is missing or names no numbers.
std::optional<std::vector<std::uint64_t>> preferred_version_read(const std::filesystem::path& alias_file);

// The entries of `versions` joined with `suffix`: those whose version starts
// with `preferred` first, higher versions first in each group. Existence of
// the results is not checked.
std::vector<std::filesystem::path> version_folders(const std::filesystem::path& versions, std::string_view suffix,
                                                   const std::optional<std::vector<std::uint64_t>>& preferred);

}  // namespace zarp::agent
