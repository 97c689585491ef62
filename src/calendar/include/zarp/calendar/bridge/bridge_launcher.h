// The main program reaches the system's reminders store through the bridge
// program calrelay: one run per request, command "reminders-" + operation,
// the payload as JSON on its standard input, the result as JSON on its
// standard output, a failure as text on its standard error.
//
// calrelay is built next to the main program and installed, before a run,
// into the data folder as a plain executable: copied under a temporary name
// and renamed into place, so that a run never starts a half-written copy.
// A failed or interrupted installation is tried again by the next request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::calendar::bridge {

namespace errors {
inline constexpr std::string_view kNoProgramFolder = "无法定位程序目录";
inline constexpr std::string_view kBridgeNotBuilt =
    "Apple 日历组件还没有编译好：请重新启动开发版，等 calrelay 编译完成后再连接。";
inline constexpr std::string_view kNoHome = "找不到用户目录";
// Each followed by the reason.
inline constexpr std::string_view kPrepareFailed = "无法准备日历权限组件：";
inline constexpr std::string_view kCopyFailed = "无法复制日历权限组件：";
inline constexpr std::string_view kStartFailed = "无法启动 Apple 日历组件：";
inline constexpr std::string_view kNoAnswer = "Apple 日历组件没有返回：";
inline constexpr std::string_view kUnreadableAnswer = "无法解析 Apple 日历数据：";
inline constexpr std::string_view kBridgeFailed = "Apple 日历连接失败";
}  // namespace errors

// Where the bridge comes from and goes to.
struct BridgeSetup {
  // The running main program; calrelay is built into its folder.
  Result<std::filesystem::path> executable = fail("");
  // The base of the data folders ($XDG_DATA_HOME, else ~/.local/share), never
  // the test override of the data folder; none without a home folder.
  std::optional<std::filesystem::path> data_base;
  std::string app_identifier;
};

// The setup of this process: its executable from /proc/self/exe.
BridgeSetup this_program_bridge_setup(std::optional<std::filesystem::path> data_base, std::string app_identifier);

// <data base>/<application identifier>/Gatewell/calrelay.
std::filesystem::path installed_bridge_path(const std::filesystem::path& data_base, std::string_view app_identifier);

// Runs one reminders operation in calrelay, installing it first when the
// installed copy is missing or older than the one next to the executable.
// Blocking; several requests may run at once (installations take turns).
Result<Json> run_reminders_bridge(const BridgeSetup& setup, std::string_view operation, const Json& payload);

}  // namespace zarp::calendar::bridge
