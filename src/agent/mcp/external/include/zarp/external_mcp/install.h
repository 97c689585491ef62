// Installing a connection's entry into an MCP client's settings: Codex
// (config.toml), Cursor, Claude Code and Claude desktop (JSON). A different
// entry of the same name is never overwritten, a file that does not parse is
// never rewritten, every changed file is backed up first (beside it, 0600,
// never removed), a file that changed meanwhile is not written over, and the
// new file replaces the old one in one step.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/external_mcp/launcher.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kSetupInterrupted = "MCP setup interrupted";
inline constexpr const char* kUnknownClient = "Unknown MCP client";
inline constexpr const char* kUnsafeClientConfig = "Unsafe client configuration file";
inline constexpr const char* kCannotReadClientConfig = "Cannot read client configuration";
inline constexpr const char* kInvalidClientConfig = "Existing client configuration is invalid; no changes made";
inline constexpr const char* kClientConfigNotObject = "Client configuration must be an object";
inline constexpr const char* kInvalidMcpServers = "Invalid mcpServers configuration";
inline constexpr const char* kEntryDiffers = "This MCP entry already exists with different settings; no changes made";
inline constexpr const char* kInvalidCodexConfig = "Existing Codex configuration is invalid; no changes made";
inline constexpr const char* kCannotSafelyAdd = "Cannot safely add MCP configuration";
inline constexpr const char* kCannotCreateClientConfigDir = "Cannot create client configuration directory";
inline constexpr const char* kClientConfigChanged =
    "Client configuration changed during setup; retry after closing its settings";
inline constexpr const char* kNoHomeFolder = "找不到用户目录";
}  // namespace errors

// The largest settings file read.
inline constexpr size_t kMaxClientConfigBytes = 4194304;

using Getenv = std::function<const char*(const char*)>;

// The settings file of a client: "codex" ($CODEX_HOME or ~/.codex)/config.toml;
// "cursor" ~/.cursor/mcp.json; "claude-code" .claude.json in
// $CLAUDE_CONFIG_DIR when that is set, else in the home folder (where Claude
// Code reads it); "claude-desktop" claude_desktop_config.json in Claude's
// desktop folder ($XDG_CONFIG_HOME or ~/.config, "Claude").
Result<std::filesystem::path> client_settings_path(std::string_view client, const Getenv& getenv_fn);

// The merges: the new settings text, or nothing when the same entry is
// already there. `previous` is absent when the file does not exist.
Result<std::optional<std::string>> merge_json_settings(const std::optional<std::string>& previous,
                                                       const std::string& server_name, const Json& entry);
Result<std::optional<std::string>> merge_codex_settings(const std::optional<std::string>& previous,
                                                        const std::string& server_name, const Json& entry);

// Installs the entry of `connection_id` into `client`'s settings and answers
// {"backup": path or null, "changed": bool, "path": settings path}.
// Installations of one process run one at a time.
Result<Json> external_mcp_install(const McpServices& services, std::string_view connection_id, std::string_view client,
                                  const Getenv& getenv_fn);

}  // namespace zarp::external_mcp
