// Claude Code's status line as a source of its usage limits: a small script
// of ours becomes the "statusLine" command in Claude Code's settings. It
// keeps the last status-line input (which carries the account's rate limits)
// in our data folder for the usage reader, then runs the user's previous
// status-line command with the same input, so that their own status line
// keeps working. Claude Code's settings are only ever edited as text, in
// place, after being read and understood, with a one-time backup, and only
// when unchanged since they were read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/usage/usage_limits.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::statusline {

namespace errors {
inline constexpr std::string_view kNoHome = "没有找到用户主目录";
inline constexpr std::string_view kNoClaudeConfig = "没有找到 Claude Code 配置目录 ~/.claude";
inline constexpr std::string_view kSettingsUnreadable = "无法读取 Claude Code 设置：";  // + the system's text
inline constexpr std::string_view kSettingsNotJson = "Claude Code 的 settings.json 不是有效的 JSON，未作修改";
inline constexpr std::string_view kDuplicateStatusLine = "Claude Code 设置中存在重复的 statusLine，未作修改";
inline constexpr std::string_view kSettingsNotObject = "Claude Code 的 settings.json 不是 JSON 对象，未作修改";
inline constexpr std::string_view kSettingsNotScannable = "无法解析 Claude Code 设置，未作修改";
inline constexpr std::string_view kBridgeFolderFailed = "无法创建状态栏桥接目录：";  // + the error
inline constexpr std::string_view kBridgeFolderUnprotected = "无法保护状态栏桥接目录";
inline constexpr std::string_view kBridgeFileFailed = "无法写入 Claude Code 用量桥接文件";
inline constexpr std::string_view kUnsupportedStatusLine = "Claude Code 原状态栏格式不受支持，未作修改";
inline constexpr std::string_view kOriginalCommandFailed = "无法保存原状态栏命令：";  // + the error
inline constexpr std::string_view kOriginalJsonFailed = "无法保存原状态栏设置：";     // + the error
inline constexpr std::string_view kBackupMissing = "原状态栏备份不存在，未修改 Claude Code 设置";
inline constexpr std::string_view kBackupNotJson = "原状态栏备份无法解析，未修改 Claude Code 设置";
inline constexpr std::string_view kBackupInvalid = "原状态栏备份无效，未修改 Claude Code 设置";
inline constexpr std::string_view kSettingsUnreadableAtCheck = "无法读取 Claude Code 设置，未作修改";
inline constexpr std::string_view kSettingsChanged = "Claude Code 设置已发生变化，请重试";
inline constexpr std::string_view kSettingsReplaceFailed = "无法写入 Claude Code 设置";
// The commands' own rejections when their blocking task dies.
inline constexpr std::string_view kSetTaskFailed = "设置用量桥接失败";
inline constexpr std::string_view kStatusTaskFailed = "读取用量桥接状态失败";
}  // namespace errors

// The data folder's bridge folder and its files.
inline constexpr std::string_view kBridgeFolder = "claude-statusline";
inline constexpr std::string_view kLastInputFile = "last.json";

struct UsageBridgeStatus {
  bool available = false;  // the Claude config folder exists
  bool enabled = false;    // settings name our script and the script exists
  bool chained = false;    // a previous command is being chained
  bool operator==(const UsageBridgeStatus&) const = default;
};

// {"available", "enabled", "chained"} in that order: both commands' answer.
Json usage_bridge_status_json(const UsageBridgeStatus& status);

// CLAUDE_CONFIG_DIR when set, else ".claude" in the home folder; none
// without either.
std::optional<std::filesystem::path> claude_config_dir(const usage::UsageContext& context);

// Whether a "statusLine" value is ours: an object whose "command" text holds
// the application identifier followed by "/claude-statusline/bridge.sh".
bool is_bridge_status_line(const Json& status_line);

// The state as it stands, read without the bridge lock (the usage reader
// uses `enabled`).
UsageBridgeStatus usage_bridge_status(const usage::UsageContext& context);

// Switches the bridge on or off under the process-wide bridge lock and
// answers the state afterwards, or one of the texts above.
Result<UsageBridgeStatus> usage_bridge_apply(const usage::UsageContext& context, bool enabled);

// --- the text edits, exposed for their tests ---------------------------------

// One top-level member of a JSON object text: its decoded key and positions.
struct ObjectMember {
  std::string key;
  std::size_t key_start = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;  // just past the value
};
struct ObjectScan {
  std::vector<ObjectMember> members;
  std::size_t close = 0;  // the closing "}"
};
// A scan of the text's top-level members without a full parse; none when
// the text is not an object this scan understands.
std::optional<ObjectScan> json_object_members(std::string_view text);

// The settings text with "statusLine" set to `value` (rendered two-space
// indented, keys sorted, one level deep); everything else byte for byte.
Result<std::string> claude_settings_with_status_line(std::string_view text, const Json& value);
// The settings text without its "statusLine" member.
Result<std::string> claude_settings_without_status_line(std::string_view text);

// Replaces "settings.json" in `claude_config` with `next` through a private
// temporary file, only while the file still reads `as_read` (missing counts
// as "{}" and a line feed); Claude Code may rewrite it at any moment.
Status claude_settings_write(const std::filesystem::path& claude_config, const std::string& next,
                             const std::string& as_read);

// `text` in single quotes for /bin/sh, each "'" written as "'\''".
std::string shell_single_quote(std::string_view text);

// The script that Claude Code runs, for a bridge folder.
std::string bridge_script(const std::filesystem::path& bridge_folder);

}  // namespace zarp::agent::statusline
