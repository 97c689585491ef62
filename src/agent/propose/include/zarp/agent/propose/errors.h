// The texts agents and users see when a proposal is refused. Texts with "{}"
// are filled with format_text (zarp/base/errors.h) in the order given.
#pragma once

namespace zarp::agent::propose::errors {

// One schedule item (wrapped by the caller with the item's position).
inline constexpr const char* kTitleLength = "标题需要 1 到 80 个字";
inline constexpr const char* kDateForm = "日期需要 YYYY-MM-DD";
inline constexpr const char* kEndDateForm = "结束日期需要 YYYY-MM-DD";
// Absent and unusable minutes have separate texts, so an agent can tell whether to add the field
// or correct it.
inline constexpr const char* kMissingStartMin = "缺少 startMin";
inline constexpr const char* kMissingEndMin = "缺少 endMin";
inline constexpr const char* kBadStartMin = "startMin 无效";
inline constexpr const char* kBadEndMin = "endMin 无效";
// The day ends at minute 1440 (24 × 60), which a block may use as its end.
inline constexpr const char* kWithinDay = "时间要落在 0 点到 24 点之间";
inline constexpr const char* kCategory = "category 只能是 focus、meeting、life、admin";
// The limits of the repeat rule are written out here, so a change to them in check_repeat_rule
// needs a change to this text too.
inline constexpr const char* kRepeatRule =
    "repeat 重复规则无效：每周规则须包含开始星期，间隔和次数为 1–999，结束日期不能早于开始日期";
inline constexpr const char* kMissingUpdateId = "缺少要修改的 id；请使用 read_schedule 中该日程完整的 id";
inline constexpr const char* kUpdateIdTooLong = "要修改的 id 过长";
inline constexpr const char* kNothingChanged = "至少改一个字段";
// This text is about the shape, an id with an explicit scope; the next one is about a value in
// that shape that is not acceptable.
inline constexpr const char* kRecurringDeleteShape = "重复日程取消需要 id 和明确的 scope（this/following/all）";
inline constexpr const char* kRecurringDeleteValues = "重复日程取消的 id 或 scope 无效";
inline constexpr const char* kUpdateAndDelete = "同一条日程不能同时修改和删除";

// One workspace item.
inline constexpr const char* kMissingWorkspaceId = "缺少 id；请使用 read_schedule 里 workspace 中的 id";
inline constexpr const char* kWorkspaceIdTooLong = "id 过长";
// Takes the field's label, then the upper limit; the lower limit of 1 is fixed. With "标题" and 80
// it reads the same as kTitleLength.
inline constexpr const char* kTextLength = "{}需要 1 到 {} 个字";
inline constexpr const char* kLongText = "{} 必须是最多 {} 字的字符串";
inline constexpr const char* kNotANumber = "{}必须是数字";
// Takes the label, then the upper limit. Zero is inside this range, so a duration that must be
// above zero has kZeroHours.
inline constexpr const char* kNumberRange = "{}需要在 0 到 {} 之间";
inline constexpr const char* kNotAFlag = "{} 必须是 true 或 false";
inline constexpr const char* kDueForm = "截止日期需要 YYYY-MM-DD";
inline constexpr const char* kProjectIdNotText = "projectId 必须是字符串";
inline constexpr const char* kProjectIdTooLong = "projectId 过长";
inline constexpr const char* kStage = "stage 只能是 想法、待办、进行中、已完成";
inline constexpr const char* kZeroHours = "时长需要大于 0";
inline constexpr const char* kDoneAgainstStage = "完成状态与看板阶段不一致，请重新生成建议";
// Covers two conditions: a full replacement must quote the old body in expectedBody, and it cannot
// be combined with appending.
inline constexpr const char* kReplaceNeedsOriginal = "替换全文必须带 expectedBody 原文，不能同时追加";

// The workspace part of the run's snapshot.
inline constexpr const char* kWorkspaceSnapshotInvalid = "当前工作区快照无效，请刷新后重新提出建议";
inline constexpr const char* kUnknownTask =
    "当前工作区中找不到任务 ID {}，未提交改动。请用 read_schedule 核对，不能使用历史 ID。";
inline constexpr const char* kUnknownProject = "当前工作区中找不到项目 ID {}，未提交改动。请用 read_schedule 核对。";
// Names the target project, so that its id is not confused with the one reported by
// kUnknownProject.
inline constexpr const char* kUnknownTargetProject =
    "当前工作区中找不到目标项目 ID {}，未提交改动。请用 read_schedule 核对。";
inline constexpr const char* kDailyNotesReadOnly = "Daily Notes 当前仅支持读取，未提交改动。";
inline constexpr const char* kNoteChanged =
    "笔记原文已变化或尚未读取，未提交改动。请用 read_note 重新读取完整正文，再提供准确的 expectedBody。";
inline constexpr const char* kUnknownNote =
    "当前笔记库中找不到笔记 ID {}，未提交改动。请用 search_notes / read_note 核对。";

// The schedule part of the run's snapshot.
inline constexpr const char* kScheduleSnapshotInvalid = "当前日程快照无效，请刷新日历后重新提出建议";
inline constexpr const char* kUnknownScheduleId =
    "当前日程中找不到 ID {}，未提交任何改动。请先用 read_schedule 核对当前 items；操作历史和同名任务不能作为日程目标。"
    "仍找不到时停止修改，不能猜测 ID 或重试相同请求。";
// One text for two causes: the series cannot be cancelled, or the proposal acts on the same series
// twice.
inline constexpr const char* kRecurringSeries = "当前日程不支持取消本地重复系列，或同一系列存在重复操作，未提交改动";
inline constexpr const char* kExternalDelete = "日程 {} 是外部活动，当前工具只支持删除本地日程";
inline constexpr const char* kNotWritable = "日程 {} 在当前读取范围中不允许修改或删除，请刷新日历并核对写入权限";
inline constexpr const char* kExternalCategory = "外部活动不支持修改本地日程分类，请只调整标题或日期时间";
// A later "endDate" passes the check of the single item, so this refusal belongs to the comparison
// with the snapshot.
inline constexpr const char* kLocalSpansDays = "本地日程不能跨日，请按天创建多个日程";
inline constexpr const char* kAllDayDatesOnly = "全天活动只能修改日期范围";
inline constexpr const char* kEndNotAfterStart = "结束时间必须晚于开始时间";
inline constexpr const char* kTimeZoneInvalid = "当前日程时区无效，请刷新后重新生成建议";
// The last value is the time zone. In New York on 2025-03-09 clocks go from 02:00 to 03:00, so
// 02:30 does not exist.
inline constexpr const char* kSkippedTime = "所选时间 {} {} 在 {} 不存在（时区切换），请选择其他时间";
// In New York on 2025-11-02, 01:30 comes at -04:00 and again at -05:00. The text applies when no
// original offset is there to choose between them.
inline constexpr const char* kRepeatedTime =
    "所选时间 {} {} 在 {} 出现两次，且没有可沿用的原始时区偏移。请选择不重复的时间";

// A whole proposal.
inline constexpr const char* kNotAnArray = "{} 必须是数组";
// The limit of 24 is part of this text and the three after it, so it must change together with the
// checks; kTooManyWorkspaceItems takes its limit as a value.
inline constexpr const char* kTooManyBlocks = "一次最多提交 24 个日程";
inline constexpr const char* kTooManyUpdates = "一次最多修改 24 个日程";
inline constexpr const char* kTooManyDeletes = "一次最多删除 24 个日程";
inline constexpr const char* kTooManyRecurringDeletes = "一次最多取消 24 个重复系列";
inline constexpr const char* kTooManyWorkspaceItems = "一次最多提交 {} 个{}";
// Wraps an item's own text with its position: 2 and kDateForm give "第 2 个日程：日期需要 YYYY-MM-DD".
inline constexpr const char* kBlockItem = "第 {} 个日程：{}";
inline constexpr const char* kUpdateItem = "第 {} 个修改：{}";
// Takes three values, the position, the kind of item and the item's own text, in that order.
inline constexpr const char* kWorkspaceItem = "第 {} 个{}：{}";
inline constexpr const char* kMissingDeleteId = "第 {} 个删除缺少 id";
inline constexpr const char* kDeleteIdTooLong = "第 {} 个删除的 id 过长";
inline constexpr const char* kEmptyProposal = "需要 blocks、updates、deletes，或任务、项目、笔记的改动";

// A proposal at the end of a run's reply.
inline constexpr const char* kWorkspaceNotObject = "workspace 必须是对象";
// The same change field may stand at the top level or inside "workspace", but not in both.
inline constexpr const char* kListedTwice = "建议不能同时在顶层和 workspace 中声明相同的改动字段";
inline constexpr const char* kReplyNotApproved = "提案工具未获批准，未提交任何改动。";

}  // namespace zarp::agent::propose::errors
