// Every text the tray panel shows, as its English and Chinese pair. The
// panel's language comes from the data's `locale` (English only for exactly
// "en"), not from the island's language.
#pragma once

#include "shared/texts.h"

namespace zarp::native_island::tray_texts {

inline constexpr Localized kTitle{"Zarp Calendar", "Zarp Calendar"};
inline constexpr Localized kPomodoro{"Pomodoro", "番茄钟"};
inline constexpr Localized kFocusing{"Focusing", "专注中"};
inline constexpr Localized kPaused{"Paused", "已暂停"};
inline constexpr Localized kPause{"Pause", "暂停"};
inline constexpr Localized kResume{"Resume", "继续"};
inline constexpr Localized kFinish{"Finish", "结束"};
inline constexpr Localized kOpenPomodoro{"Open Pomodoro", "打开番茄钟"};
inline constexpr Localized kInProgress{"In progress", "进行中"};
inline constexpr Localized kUpNext{"Up next", "即将开始"};
// "N min left" / "还剩 N 分钟".
inline constexpr Localized kLeftBefore{"", "还剩 "};
inline constexpr Localized kLeftAfter{" min left", " 分钟"};
inline constexpr Localized kProgress{"Zarp Calendar progress", "Zarp Calendar 进度"};
inline constexpr Localized kStartFocus{"Start focus", "开始专注"};
inline constexpr Localized kDefer{"Ask AI about deferring", "问 AI 要不要顺延"};
inline constexpr Localized kNothingElse{"Nothing else scheduled today", "今天没有更多安排"};
inline constexpr Localized kNothingComing{"Nothing coming up", "没有后续安排"};
inline constexpr Localized kCapturePlaceholder{"Capture an idea", "捕获想法"};
inline constexpr Localized kCaptureLabel{"Capture an idea; press Enter to save to Idea", "捕获想法，回车存到 Idea"};
inline constexpr Localized kOpenApp{"Open Zarp Calendar", "打开 Zarp Calendar"};
inline constexpr Localized kSettings{"Menu bar settings…", "菜单栏设置…"};
inline constexpr Localized kQuit{"Quit", "退出"};
inline constexpr Localized kUntitled{"Untitled", "无标题"};

// Placeholder titles that read as untitled.
inline constexpr const char* kUntitledTitles[] = {"（无标题）", "无标题", "未命名"};

// The two key hints of the capture row, the same in both languages. Super
// stands for Command on this desktop: ⌃⌘C is Control+Super+C.
inline constexpr const char* kReturnKey = "↩";
inline constexpr const char* kCaptureKey = "⌃⌘C";

}  // namespace zarp::native_island::tray_texts
