// The focus tab's texts, English and Chinese. A pair written as "before" and
// "after" surrounds a number or a title.
#pragma once

#include "shared/texts.h"

namespace zarp::native_island::focus_texts {

inline constexpr Localized kPaused{"Paused", "已暂停"};
inline constexpr Localized kRemaining{"Remaining", "剩余"};
inline constexpr Localized kFreeFocusTitle{"Free focus", "自由专注"};
inline constexpr Localized kTakeBreak{"Take a break", "休息一下"};
inline constexpr Localized kNoTaskLine{"No task. Just focus on what's in front of you", "不设任务，专心做手上的事"};
inline constexpr Localized kBreakLine{"Decide what's next when you're back", "回来后再决定下一件"};
// The English opening is empty because that phrase begins with the number: 25 gives "25 min this
// round" and "本轮 25 分钟". Keeping both halves lets each language place the number where it needs
// it.
inline constexpr Localized kThisRoundBefore{"", "本轮 "};
inline constexpr Localized kThisRoundAfter{" min this round", " 分钟"};
// The halves carry their own spaces, so the number goes in bare: 12 gives "Focused 12 min ·
// round".
inline constexpr Localized kFocusedBefore{"Focused ", "已专注 "};
inline constexpr Localized kFocusedAfter{" min · round", " 分钟 · 本轮"};
inline constexpr Localized kChangeLength{"Change this round's length", "改这一轮的时长"};
inline constexpr Localized kPause{"Pause", "暂停"};
inline constexpr Localized kStuck{"I'm stuck", "做不下去"};
inline constexpr Localized kResume{"Resume this task", "继续这件事"};
// The 5 is spelled out in both languages, so changing that length means editing the text too.
inline constexpr Localized kJustFive{"Just 5 minutes", "先做 5 分钟"};
inline constexpr Localized kSwitchTask{"Switch task", "换一件"};
inline constexpr Localized kEndBreak{"End break", "结束休息"};
inline constexpr Localized kEndEarly{"End early", "提前结束"};
inline constexpr Localized kCustom{"Custom", "自定"};
inline constexpr Localized kMinutesPlaceholder{"min", "分"};

inline constexpr Localized kFindPlaceholder{"Find a task, or type a line and press Return to add it",
                                            "找任务，或写一句话回车新建任务"};
inline constexpr Localized kSwitchToIt{"Switch to it", "换到这件"};
// The quotation marks are split over the two halves and differ by language, so a title goes in
// without any: “Call home” in English, 「Call home」 in Chinese. Editing one half alone leaves a
// mark unpaired.
inline constexpr Localized kNewTaskBefore{"New task “", "新建任务「"};
inline constexpr Localized kNewTaskAfter{"”", "」"};
inline constexpr Localized kReturnKey{"Return", "回车"};

inline constexpr Localized kRoundComplete{"Round complete", "这一轮结束了"};
inline constexpr Localized kBreakOver{"Break is over", "休息结束了"};
// Opens like kThisRoundBefore but needs its own closing half: 25 gives "25 min this round · not
// marked done yet".
inline constexpr Localized kNotDoneBefore{"", "本轮 "};
inline constexpr Localized kNotDoneAfter{" min this round · not marked done yet", " 分钟 · 还没标记完成"};
inline constexpr Localized kJournalLink{"Note details, problems or ideas about this task",
                                        "记下这件事的特点、问题或想法"};
inline constexpr Localized kCompleteTask{"Complete task", "完成任务"};
inline constexpr Localized kAnotherRound{"Another round", "再来一轮"};
inline constexpr Localized kBreakBefore{"Break ", "休息 "};
// A closing half without an opening of the same name. It fits the openings that end right before a
// number, such as kBreakBefore or kStartBefore: "Break 5 min", "开始 25 分钟".
inline constexpr Localized kMinAfter{" min", " 分钟"};
inline constexpr Localized kEndFocus{"End focus", "结束专注"};
inline constexpr Localized kHelpPick{"Help me pick a step", "帮我选一步"};
// Only the English ends in a space, so a name joins correctly in both: "From Tasks" and "来自任务".
inline constexpr Localized kFromBefore{"From ", "来自"};
inline constexpr Localized kTasksProject{"Tasks", "任务"};
// Starts with its own separator, so it has to follow other text, as in "From Tasks · est. 25".
inline constexpr Localized kEstimateBefore{" · est. ", " · 预计 "};
inline constexpr Localized kStartBefore{"Start ", "开始 "};
inline constexpr Localized kNoTask{"No task", "不选任务"};
// The halves are not translations of each other: "without a task" closes the English, while the
// Chinese says it in the opening. Only the whole sentence corresponds, so edit both halves
// together.
inline constexpr Localized kNoTaskTipBefore{"Focus for ", "不绑定任务，只专注 "};
inline constexpr Localized kNoTaskTipAfter{" min without a task", " 分钟"};
inline constexpr Localized kEmptyPlaceholder{"Write down one thing you want to do", "写下你想做的一件事"};
inline constexpr Localized kEmptyHint{"Or skip it and start a free focus session", "不写也可以，直接开始自由专注"};
inline constexpr Localized kFreeFocusBefore{"Free focus ", "自由专注 "};
// With kTodayMiddle this surrounds two numbers, the minutes and the count of rounds: 50 and 2 give
// "Focused 50 min today · 2". The words for the rounds below carry no leading space of their own.
inline constexpr Localized kTodayBefore{"Focused ", "今天已专注 "};
inline constexpr Localized kTodayMiddle{" min today · ", " 分钟 · "};
// English needs a singular and a plural; the Chinese repeats one word, so the same choice by count
// works for both languages.
inline constexpr Localized kRound{"round", "轮"};
inline constexpr Localized kRounds{"rounds", "轮"};
inline constexpr Localized kNoFocusYet{"No focus yet today", "今天还没开始专注"};

inline constexpr Localized kFocusOnIt{"Focus on it", "带着它专注"};
inline constexpr Localized kHelpTitle{"A smaller starting point", "更小的起点"};
// The 19:00 is plain text here and does not follow kSlotDayEndMinute in focus_rules.h, so the two
// have to be changed together.
inline constexpr Localized kNoSlot{"Not enough free time before 19:00 today", "今天 19:00 前没有足够空档"};
// Promises the user that nothing is created before confirming, so the code that adds the time
// block has to keep that order.
inline constexpr Localized kSlotNote{"Pending · a real time block is created only after you confirm",
                                     "待确认 · 确认后才创建真实日程"};
inline constexpr Localized kNoThanks{"No thanks", "不用"};
inline constexpr Localized kAddToCalendar{"Add to calendar", "放进日历"};
inline constexpr Localized kUndoScheduling{"Undo scheduling", "撤销排期"};
inline constexpr Localized kTargetTask{"▪ This task", "▪ 这件事"};
inline constexpr Localized kTargetIdea{"▪ Idea", "▪ Idea"};
inline constexpr Localized kIdeaPlaceholder{"Jot down an idea. Press Return to save to Ideas",
                                            "记下一个想法，回车存到 Idea"};
inline constexpr Localized kTaskPlaceholder{"Note details, problems or ideas about this task. Press Return to save",
                                            "记下这件事的特点、问题或想法，回车记录"};
inline constexpr Localized kUndo{"Undo", "撤销"};
inline constexpr Localized kBack{"Back", "返回"};
// Names an order the action must keep: the round's focus time is saved first, then the next task
// is readied.
inline constexpr Localized kFinishHint{"Choosing saves this round's focus time, then readies the next task",
                                       "选择后保存这一轮的专注时长，再准备下一件"};
// Ends in a space in both languages because a number follows: 25 with kMinAfter reads "No task,
// free focus 25 min".
inline constexpr Localized kSwapFreeBefore{"No task, free focus ", "不选任务，自由专注 "};
inline constexpr Localized kNewTaskPlaceholder{"Or write down what you want to do now", "或者写下现在想做的一件事"};

}  // namespace zarp::native_island::focus_texts
