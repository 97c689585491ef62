// The texts calrelay answers with.
#pragma once

#include <string_view>

namespace zarp::calrelay::errors {
inline constexpr std::string_view kUnknownCommand = "未知的日历命令：";
inline constexpr std::string_view kNoCalendarAccess = "还没有 Apple 日历权限";
inline constexpr std::string_view kAccessRefused =
    "没有获得 Apple 日历权限。可以在「系统设置 → 隐私与安全性 → 日历」里允许 Zarp Calendar。";
inline constexpr std::string_view kUnreadableDate = "无法解析日期 ";
}  // namespace zarp::calrelay::errors
