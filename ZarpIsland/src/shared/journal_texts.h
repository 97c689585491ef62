// The journal tab's texts, English and Chinese.
#pragma once

#include "shared/texts.h"

namespace zarp::native_island::journal_texts {

// The name goes between this and kFilterAfter. Chinese puts its noun after the name, so the two
// halves must change together: “引用了「” + name + “」的记录”.
inline constexpr Localized kFilterBefore{"Entries referencing “", "引用了「"};
inline constexpr Localized kFilterAfter{"”", "」的记录"};
inline constexpr Localized kShowAll{"Show all", "看全部"};
// Both languages show the literal [[ ]] because those brackets are what the entry reader takes as
// a task reference.
inline constexpr Localized kEmpty{"No entries yet. Write whatever comes to mind, and use [[ ]] to reference a task.",
                                  "还没有记录。想到什么就写什么，提到某件事时用 [[ ]] 把它引用进来。"};
inline constexpr Localized kPickerHint{"Reference a task · ↑↓ to choose · Return / Tab to insert",
                                       "引用任务 · ↑↓ 选择 · 回车 / Tab 插入"};
inline constexpr Localized kCaptureTip{"Capture the whole screen into this entry", "截取整个屏幕放进这条记录"};
inline constexpr Localized kCaptureLabel{"Capture Screen", "截取屏幕"};
inline constexpr Localized kEditorLabel{"Journal entry", "记录"};

}  // namespace zarp::native_island::journal_texts
