// The texts calrelay answers with.
#pragma once

#include <string_view>

namespace zarp::calrelay::errors {
inline constexpr std::string_view kUnknownCommand = "未知的日历命令：";
// The system calendar is Evolution Data Server's, which asks no permission:
// it answers on the session bus or it cannot be reached.
inline constexpr std::string_view kNoCalendarAccess = "连不上 Apple 日历（Evolution 数据服务器）";
inline constexpr std::string_view kAccessRefused =
    "连不上 Apple 日历：请确认 Evolution 数据服务器已安装，并在这个桌面会话里运行。";
inline constexpr std::string_view kUnreadableDate = "无法解析日期 ";
}  // namespace zarp::calrelay::errors
