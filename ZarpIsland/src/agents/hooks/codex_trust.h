// Codex runs the hooks of its hooks file only once the user trusted them,
// and keeps that trust (one hash per hook key) in its config.toml. The
// island asks Codex's own app server (JSON-RPC over a child's standard input
// and output) which of its hooks are trusted and records the trust through
// it; a marker file remembers what was trusted for which entries. Only the
// island's own entries are ever trusted: a record whose command is exactly
// the island's Codex hook command and whose key names an island entry of the
// user's hooks file, never another command that merely mentions the hook's
// name. Everything here blocks; callers run it off the main thread.
#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "agents/hooks/agent_hooks.h"
#include "zarp/base/child_process.h"
#include "zarp/base/result.h"

namespace zarp::native_island {

namespace codex_trust_errors {
inline constexpr FailureKind kProtocol{"agents.codex_protocol"};
inline constexpr FailureKind kLaunch{"agents.codex_launch"};
inline constexpr FailureKind kTimeout{"agents.codex_timeout"};
inline constexpr FailureKind kNotTrusted{"agents.codex_not_trusted"};
// Codex itself reported an error (its settings file, mostly); the failure's
// text is Codex's own.
inline constexpr FailureKind kCodexReported{"agents.codex_reported"};
}  // namespace codex_trust_errors

using CodexHashes = std::map<QString, QString>;

struct CodexTrustMarker {
  QString signature;
  CodexHashes hashes;
};

// An executable codex in the usual folders or PATH, else what the user's
// login shell finds (bounded wait).
std::optional<QString> codexProgram(const QString& home);

// PreToolUse -> pre_tool_use.
QString snakeCase(const QString& event);
QString codexHooksFile(const AgentHooks& hooks);
// The island's own entries of the hooks file (command equal to the island's
// Codex command), as (key, snake-case event) in the order of Codex's table.
std::vector<std::pair<QString, QString>> codexHookKeys(const AgentHooks& hooks);
QString codexHookSignature(const AgentHooks& hooks);
std::optional<CodexTrustMarker> codexTrustMarker(const AgentHooks& hooks);
void writeCodexTrustMarker(const AgentHooks& hooks, const CodexHashes& hashes);
CodexHashes codexHookState(const QString& config);
bool codexTrustNeeded(const AgentHooks& hooks);

// One conversation with one app server child; its deadline, fixed at
// creation, bounds the initialisation and every request.
class CodexAppServer {
 public:
  static Result<CodexAppServer> create(const QString& program, const QString& home,
                                       const std::optional<std::vector<std::string>>& environment,
                                       std::chrono::milliseconds timeout);
  CodexAppServer(CodexAppServer&&) = default;
  ~CodexAppServer();

  Result<Json> request(const std::string& method, const Json& params);
  // The island's hook records (see the top of this file).
  Result<std::vector<Json>> hooksList();
  // The last error Codex logged on its standard error (its own words, the
  // colour codes and the log line's prefix taken off), if any.
  std::optional<std::string> ownError();

 private:
  CodexAppServer(ChildProcess child, QString home, std::chrono::steady_clock::time_point deadline)
      : child_(std::move(child)), home_(std::move(home)), deadline_(deadline) {}
  Status writeLine(const std::string& line);

  ChildProcess child_;
  QString home_;
  std::chrono::steady_clock::time_point deadline_;
  void readErrors();
  std::string buffer_;
  // The tail of what the server wrote on its standard error.
  std::string errors_;
  int nextId_ = 1;
};

CodexHashes trustedHashes(const std::vector<Json>& records);
// Every island hook is trusted (then the marker is written).
Result<bool> verifyCodexTrust(const QString& program, const QString& home, std::chrono::milliseconds timeout,
                              const std::optional<std::vector<std::string>>& environment = std::nullopt);
// Trusts the island's untrusted or modified hooks; how many it trusted now.
Result<int> trustCodexHooks(const QString& program, const QString& home, std::chrono::milliseconds timeout,
                            const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace zarp::native_island
