// Which agent programs of the agent table are installed, where, in which
// version, over which transport they talk, and whether and how the user is
// signed in to them. Each program is started two or three times to find out,
// so every agent is detected on a thread of its own, and the answers are kept
// per program file: while the file (path, modification time, size) is
// unchanged, a call answers from the cache; answers older than ten minutes are
// still given at once and refreshed in the background.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"

namespace zarp::agent {

// The JSON forms the front end reads (DetectedAgent's members in the order
// above, absent values as null) are detected_agent_json and
// detected_agents_json below.

// How the user is signed in: "subscription", "api_key" or "other".
struct AgentAccount {
  std::string method{};
  std::optional<std::string> plan{};

  friend bool operator==(const AgentAccount&, const AgentAccount&) = default;
};

// One agent as the front end lists it.
struct DetectedAgent {
  std::string id{};
  std::string name{};
  bool available = false;
  std::optional<std::string> path{};
  std::optional<std::string> version{};
  std::optional<bool> authenticated{};  // none: the agent has no way to tell
  std::optional<AgentAccount> account{};
  std::string stream{};  // the transport label; empty when not found

  friend bool operator==(const DetectedAgent&, const DetectedAgent&) = default;
};

// The `authMethod` Claude Code reports for a sign-in with a subscription
// account: the host of Claude's web application.
inline constexpr std::string_view kClaudeSubscriptionAuthMethod = "claude.ai";
// Each version or status run may take this long.
inline constexpr int kDetectionRunSeconds = 8;
// A cached answer younger than this is not refreshed.
inline constexpr std::chrono::seconds kDetectionFreshFor{600};
// A version text is cut to this many characters.
inline constexpr std::size_t kVersionCharacters = 80;

// The account in Claude Code's JSON sign-in status, or nothing.
std::optional<AgentAccount> claude_account_parse(std::string_view stdout_text);
// The account in Codex's sign-in status (both outputs), or nothing.
std::optional<AgentAccount> codex_account_parse(std::string_view stdout_text, std::string_view stderr_text);
// The version text in a successful version run's standard output, or nothing
// when it has no non-empty line.
std::optional<std::string> detected_version_text(const AgentDef& def, std::string_view stdout_text);

// {"id", "name", "available", "path", "version", "authenticated",
// "account": {"method", "plan"} or null, "stream"}; a list as an array.
std::string detected_agent_json(const DetectedAgent& agent);
std::string detected_agents_json(const std::vector<DetectedAgent>& agents);

// The record of an agent that was not found.
DetectedAgent detected_agent_missing(std::string_view id, std::string_view name);

using MonotonicClock = std::chrono::steady_clock;

// What a detector takes from the outside world.
struct DetectionSources {
  std::function<std::string()> search_path;          // the cached login-shell search path
  std::function<std::string()> search_path_refresh;  // discovers it again
  std::function<MonotonicClock::time_point()> now;
};

// The sources of this process: login_shell_path, login_shell_path_refresh and
// the steady clock.
DetectionSources detection_sources_of_process();

struct CachedDetection {
  DetectedAgent agent;
  bool fresh = false;

  friend bool operator==(const CachedDetection&, const CachedDetection&) = default;
};

// A detection cache with its background refresh. Copies share the cache; a
// background refresh keeps what it needs alive on its own.
class AgentDetector {
 public:
  explicit AgentDetector(DetectionSources sources);

  // Nine records in table order. Blocks until every agent that needs a new
  // detection has been detected; `force` rediscovers the search path first
  // and detects every agent again.
  std::vector<DetectedAgent> detect_all(bool force) const;
  // Detects one entry and updates the cache.
  DetectedAgent detect_one(const AgentDef& def) const;
  // The cached record of the entry when its program is still the file it was
  // detected from, with whether it is fresh at `now`.
  std::optional<CachedDetection> cache_lookup(const AgentDef& def, MonotonicClock::time_point now) const;
  bool background_refresh_running() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The process-wide detector and its operations.
AgentDetector& process_agent_detector();
std::vector<DetectedAgent> agent_detect_all(bool force);
DetectedAgent agent_detect_one(const AgentDef& def);
std::optional<CachedDetection> detection_cache_lookup(const AgentDef& def, MonotonicClock::time_point now);

}  // namespace zarp::agent
