// Every text the island shows, as its English and Chinese pair. The island
// speaks English unless its language is Chinese (language.h).
#pragma once

#include <string>

namespace zarp::native_island {

struct Localized {
  const char* en;
  const char* zh;
  std::string pick(bool english) const { return english ? en : zh; }
};

// What went wrong, shown in the island's message line.
namespace errors {
inline constexpr Localized kNotReady{"The workspace isn't ready yet. Please wait a moment.", "工作区尚未就绪，请稍候"};
inline constexpr Localized kStale{"The workspace isn't ready or has changed. Please try again.",
                                  "工作区尚未就绪或已更新，请重试"};
inline constexpr Localized kBusy{"Too many pending actions. Please try again shortly.", "操作太多，请稍后再试"};
inline constexpr Localized kNoResponse{
    "The workspace didn't respond. The result is unknown; check the main window and try again.",
    "工作区未响应。操作结果未知，请检查主窗口后再试。"};
inline constexpr Localized kCatNoReply{"The cat didn't reply. Please try again.", "小猫暂时没有回应，再试一次吧。"};
inline constexpr Localized kDurationTooShort{
    "The new duration must be longer than the time already focused this round.", "新时长要比这一轮已专注的时间长"};
inline constexpr Localized kScreenshotFailed{"The screenshot didn't work. Please try again.",
                                             "截图没有成功，再试一次吧。"};
// Hot-key registration: English "Couldn't register <label> (another app may
// be using it)", Chinese "<label> 注册失败（可能被其他应用占用）".
inline constexpr Localized kHotKeyTakenBefore{"Couldn't register ", ""};
inline constexpr Localized kHotKeyTakenAfter{" (another app may be using it)", " 注册失败（可能被其他应用占用）"};
// The desktop notice when the key cannot be grabbed at start: the island
// cannot be opened by key, and only the settings page can change it.
inline constexpr Localized kHotKeyNoticeTitle{"The island's hot key doesn't work", "灵动岛的快捷键不可用"};
// Body: English "<label> is taken by another program. Choose another key in
// Settings → Island.", Chinese "<label> 已被其他程序占用，请在 设置 → 灵动岛 里换一个快捷键。".
inline constexpr Localized kHotKeyNoticeAfter{" is taken by another program. Choose another key in Settings → Island.",
                                              " 已被其他程序占用，请在 设置 → 灵动岛 里换一个快捷键。"};
}  // namespace errors

namespace texts {
inline constexpr Localized kSaving{"Saving…", "正在保存…"};
inline constexpr Localized kCatThinking{"The cat is thinking…", "小猫正在想…"};
inline constexpr Localized kSaved{"Saved", "已保存"};
inline constexpr Localized kAddedToTask{"Added to this task", "已记到这件事"};
inline constexpr Localized kSavedToIdeas{"Saved to Ideas", "已存到 Idea"};
inline constexpr Localized kNoted{"Noted", "已记下"};
inline constexpr Localized kTaskCompleted{"Task completed", "任务已完成"};
inline constexpr Localized kAddedToCalendar{"Added to calendar", "已放进日历"};
inline constexpr Localized kAddedToList{"Added to your task list", "已加到任务列表"};
inline constexpr Localized kRoundNowBefore{"This round is now ", "本轮改成 "};
inline constexpr Localized kRoundNowAfter{" min", " 分钟"};
inline constexpr Localized kFreeFocus{"Last round saved. Free focus started.", "已保存上一轮，开始自由专注"};
inline constexpr Localized kReadyNext{"Last round saved. Ready for the next task.", "已保存上一轮，准备下一件"};
inline constexpr Localized kStarterStep{"Spend two minutes getting started", "先花两分钟开个头"};
inline constexpr Localized kTaskAtHand{"the task at hand", "手上的事"};
inline constexpr Localized kPickOne{"pick one", "挑一件"};
inline constexpr Localized kFallbackQuote{"Take your time. I'm here with you.", "慢慢来，我陪着你。"};

// Tabs 0..8.
inline constexpr Localized kTabLabels[] = {{"Map", "地图"},        {"Focus", "专注"},    {"Journal", "记录"},
                                           {"Cat", "小猫"},        {"AI", "AI"},         {"Coffee", "咖啡"},
                                           {"Menu bar", "菜单栏"}, {"Calendar", "日程"}, {"Git", "Git"}};

// Context menu.
inline constexpr Localized kMenuSettings{"设置…", "设置…"};
inline constexpr Localized kMenuAlwaysLastTab{"Always Open Last Tab", "始终打开上次的 Tab"};
inline constexpr Localized kMenuPausePopUps{"Pause auto pop-ups", "暂停自动弹出"};
inline constexpr Localized kMenuResumeBefore{"Resume auto pop-ups (", "恢复自动弹出（还剩 "};
inline constexpr Localized kMenuResumeAfter{" left)", "）"};
inline constexpr Localized kMenuHide{"Hide Island", "隐藏灵动岛"};
inline constexpr Localized kMinutes{" min", " 分钟"};
inline constexpr Localized kHours{" hr", " 小时"};
}  // namespace texts

}  // namespace zarp::native_island
