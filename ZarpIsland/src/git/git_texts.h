// The git board's texts, as English and Chinese pairs.
#pragma once

#include "shared/texts.h"

namespace zarp::native_island::git_texts {

// Both halves are plain string literals, English first and Chinese second, so a swapped pair is
// easy to miss. The inline keyword lets several source files include the header and share one
// object per text.
inline constexpr Localized kGitNotFound{"git not found", "没找到 git"};
// On Linux git comes from the package manager, not from developer tools.
inline constexpr Localized kGitNotInstalled{
    "git isn't installed. Install it with your package manager, then reopen this tab.",
    "没有安装 git。请用软件包管理器安装后，再重新打开这个标签页。"};
// A read-only run that could not name every content filter back to git.
inline constexpr Localized kFilterNameUnreadable{"This repository names a content filter that isn't UTF-8",
                                                 "这个仓库里有一个名称不是 UTF-8 的内容过滤器"};
// Meant to have text put straight after it: the English half ends in a colon and a space, while
// the full-width Chinese colon brings its own spacing.
inline constexpr Localized kNotReadableRepository{"Not a readable Git repository: ", "不是可读取的 Git 仓库："};
inline constexpr Localized kAddRepositories{"Add Repositories", "添加仓库"};
inline constexpr Localized kAddRepositoriesMessage{"Choose folders containing existing Git repositories",
                                                   "选择一个或多个已有 Git 项目的文件夹"};
// Working-tree changes.
inline constexpr Localized kCannotDiscard{"These paths or unresolved conflicts cannot be discarded",
                                          "无法丢弃这些路径或未解决的冲突"};
// Kept apart from the general refusal above because the user can act on this one by opening the
// repository.
inline constexpr Localized kCannotDiscardFolders{
    "Directories and submodules cannot be discarded here. Open the repository to handle them",
    "不能在这里丢弃目录或子模块，请打开仓库处理"};
// "Discard working changes in <N> files?"
inline constexpr Localized kDiscardTitleBefore{"Discard working changes in ", "丢弃 "};
// The number needs text on both sides because the Chinese noun phrase follows it: with 3, the
// halves give "Discard working changes in 3 files?" and "丢弃 3 个文件的工作区更改？".
inline constexpr Localized kDiscardTitleAfter{" files?", " 个文件的工作区更改？"};
// This wording is a promise about order: the index is left alone, and the backup comes before the
// file is touched. A change to how discarding works must keep both points or change this text.
inline constexpr Localized kDiscardDetail{
    "Staged changes are kept. Working files are backed up before being restored or removed.",
    "暂存区会保留。现有工作文件会先保存恢复副本，再还原或移除。"};
inline constexpr Localized kDiscardConfirm{"Discard Changes", "丢弃更改"};
// "Discarded working changes in <N> files; recovery copies saved"
inline constexpr Localized kDiscardedBefore{"Discarded working changes in ", "已丢弃 "};
// With 3 this closes "Discarded working changes in 3 files; recovery copies saved". The leading
// space belongs to the fragment, so the number is inserted bare.
inline constexpr Localized kDiscardedAfter{" files; recovery copies saved", " 个文件的工作区更改，恢复副本已保留"};
inline constexpr Localized kShowRecoveryCopies{"Show Recovery Copies", "查看恢复副本"};
// This refusal is about the filename; the next one is about .gitignore itself, so the two call for
// different action from the user.
inline constexpr Localized kIgnoreUnsafe{"The filename cannot be safely added to .gitignore",
                                         "文件名无法安全加入 .gitignore"};
inline constexpr Localized kIgnoreIsLink{".gitignore is a symbolic link. Edit its target directly",
                                         ".gitignore 是符号链接，请直接编辑目标文件"};
// The second clause is needed because ignore rules affect only untracked files: a file already in
// the index goes on showing its changes after its name is added.
inline constexpr Localized kIgnoreAdded{"Added to .gitignore; tracked files remain tracked",
                                        "已加入 .gitignore；已跟踪的文件仍受版本控制"};
inline constexpr Localized kAddToGitignore{"Add to .gitignore", "添加到 .gitignore"};

// Operation guards.
inline constexpr Localized kOperationInProgress{"Finish or abort the current Git operation first",
                                                "先完成或中止当前 Git 操作，再重试"};
inline constexpr Localized kResolveConflicts{"Resolve the current conflicts first; the stash is retained",
                                             "先解决当前冲突，再重试；储藏仍然保留"};
// The last clause holds only if the check comes before the switch has touched the working tree.
inline constexpr Localized kCleanBeforeSwitch{
    "Commit or stash current changes before switching; files were not changed",
    "先提交或储藏当前更改，再切换；文件未改动"};
inline constexpr Localized kProjectChanged{"The project changed or is busy. Select again",
                                           "项目已变化或正在操作，请重新选择"};

// Commit and the assistant's commit message.
inline constexpr Localized kProjectOrMessageChanged{"The project or message changed. Review it again",
                                                    "项目或提交说明已变化，请重新检查"};
// The index can move between the moment the user looks at it and the commit, for instance through
// git in a terminal, so the text asks for another look instead of a plain retry.
inline constexpr Localized kChangesMoved{"Changes or the index changed. Review them before committing",
                                         "改动或暂存区已变化，请重新检查后提交"};
inline constexpr Localized kYes{"Yes", "是"};
// Always and Never word a lasting choice, where Yes and Cancel answer for one time.
inline constexpr Localized kAlways{"Always", "始终"};
inline constexpr Localized kNever{"Never", "从不"};
inline constexpr Localized kCancel{"Cancel", "取消"};
inline constexpr Localized kNoStagedTitle{"There are no staged changes", "没有已暂存的更改"};
// This question covers staging and committing together, so agreeing to it changes the repository.
inline constexpr Localized kNoStagedDetail{
    "Stage all Changes and commit directly? You can change this preference in Git Settings.",
    "是否暂存全部更改并直接提交？可在 Git 设置中更改此偏好。"};
inline constexpr Localized kAiAllTitle{"Generate from all changes?", "根据全部更改生成提交说明？"};
// Close to the commit question in wording but not in effect: this one states that nothing is
// staged or committed, which must stay true of whatever it introduces.
inline constexpr Localized kAiAllDetail{
    "There are no staged changes. Generate a message from all Changes? This does not stage or commit files.",
    "没有已暂存的更改。是否根据全部更改生成说明？此操作不会暂存或提交文件。"};
inline constexpr Localized kCommitted{"Committed", "已提交"};
// The trailing space marks a prefix that expects more text after it; the constant above is the
// complete message for use alone.
inline constexpr Localized kCommittedBefore{"Committed ", "已提交 "};
// Points to a choice in Git Settings, so its wording has to keep matching the labels of that menu
// further down.
inline constexpr Localized kStageFirst{"Stage files first, or enable generating from Changes in Git Settings",
                                       "先暂存文件，或在 Git 设置中启用根据更改生成"};
inline constexpr Localized kProjectChangedGenerate{"The project changed. Generate again",
                                                   "项目或更改已变化，请重新生成"};
inline constexpr Localized kNothingToDescribe{"No changes to describe", "没有改动可写"};
// The Chinese half quotes the name of a scope, 「全部改动」, and has to follow if that label is ever
// reworded.
inline constexpr Localized kStageToDescribe{"Stage the files to commit first, or switch the scope to all changes",
                                            "先暂存要提交的文件，或把范围换成「全部改动」"};
inline constexpr Localized kWorkspaceNotReady{"The workspace isn't ready yet. Try again shortly.",
                                              "工作区还没准备好，稍后再试"};
inline constexpr Localized kCannotReadChanges{"Couldn't read the changes", "改动读不出来"};
inline constexpr Localized kAssistantTooLong{"The assistant took too long. Try again.", "助手太久没回，再试一次"};
inline constexpr Localized kNoMessageCameBack{"No commit message came back. Try again.", "没写出提交说明，再试一次"};
// The square brackets set this apart from real file text where it stands in for contents. A link
// can point outside the repository, and the text says that its target was left unread.
inline constexpr Localized kSymbolicLinkNotRead{"[Symbolic link; target contents were not read]",
                                                "[符号链接，未读取目标内容]"};
inline constexpr Localized kBinaryFile{"[Binary file]", "[二进制文件]"};

// The panel. Control stands for Command on the island, so the placeholder
// names it.
inline constexpr Localized kMessagePlaceholder{"Message (Ctrl+Return to commit)", "提交说明（Ctrl+回车提交）"};
inline constexpr Localized kCommit{"Commit", "提交"};
inline constexpr Localized kGenerate{"Generate Commit Message", "生成提交说明"};
inline constexpr Localized kStopGenerating{"Stop generating", "停止生成"};
// The capitals are typed into the English text as heading style. Chinese has no letter case, so
// this heading and the Changes group below share the same Chinese word.
inline constexpr Localized kChangesHeader{"CHANGES", "更改"};
inline constexpr Localized kGraph{"GRAPH", "图谱"};
inline constexpr Localized kStashes{"STASHES", "储藏"};
// The ellipsis is the single character "…" and marks an entry that asks for something more before
// it acts; the matching confirm texts leave it out.
inline constexpr Localized kStashChanges{"Stash Changes…", "储藏更改…"};
inline constexpr Localized kMenuApply{"Apply…", "应用…"};
// Chinese spells the action out as "apply and delete", so that the removal is plain before the
// entry is chosen.
inline constexpr Localized kMenuPop{"Pop…", "应用并删除…"};
inline constexpr Localized kMenuRename{"Rename…", "重命名…"};
inline constexpr Localized kMenuDelete{"Delete…", "删除…"};
inline constexpr Localized kCopySha{"Copy Commit SHA", "复制提交 SHA"};
inline constexpr Localized kOpenChanges{"Open Changes", "查看更改"};
// The two group names mirror the separate staged and changes lists of GitStatus. A path whose
// record starts with "MM" is in both lists, once for the index and once for the working tree.
inline constexpr Localized kStagedGroup{"Staged Changes", "已暂存的更改"};
inline constexpr Localized kChangesGroup{"Changes", "更改"};
inline constexpr Localized kStageChanges{"Stage Changes", "暂存更改"};
inline constexpr Localized kUnstageChanges{"Unstage Changes", "取消暂存更改"};
inline constexpr Localized kStageAll{"Stage All Changes", "暂存所有更改"};
inline constexpr Localized kUnstageAll{"Unstage All Changes", "取消暂存所有更改"};
inline constexpr Localized kDiscardEllipsis{"Discard Changes…", "丢弃更改…"};
inline constexpr Localized kShowInFileManager{"Show in File Manager", "在文件管理器中显示"};
// Matches the state parseStatusHeader records for "HEAD (no branch)", where the branch field holds
// only the word HEAD and names no real branch.
inline constexpr Localized kDetachedHead{"Detached HEAD", "HEAD 游离"};
// A prefix for an upstream name: a header of "main...origin/main" yields the upstream origin/main,
// and so "Tracking origin/main".
inline constexpr Localized kTracking{"Tracking ", "跟踪 "};
// Corresponds to the unborn state in parseStatusHeader: the branch has a name there, but no commit
// yet.
inline constexpr Localized kNoCommitsYet{"No commits yet", "还没有提交"};
// parseStatusHeader sets an upstream only when the header contains "...", so a purely local branch
// has none.
inline constexpr Localized kNoUpstream{"No upstream branch", "没有上游分支"};
inline constexpr Localized kReading{"Reading repositories…", "正在读取仓库…"};
inline constexpr Localized kEmptyBoard{
    "Repositories show up here when an AI session works in one; repositories you've used stay here too.",
    "AI 会话在 Git 仓库里干活时，这里会列出那个仓库；用过的仓库也会留在这里。"};
inline constexpr Localized kCloseProjectTab{"Close Project Tab", "关闭项目 Tab"};
inline constexpr Localized kAddGitProject{"Add Git Project", "添加 Git 项目"};
inline constexpr Localized kRefresh{"Refresh", "刷新"};
inline constexpr Localized kSessionNeedsYou{"A session needs you", "有会话在等你"};
inline constexpr Localized kSessionWorking{"A session is working here", "有会话在跑"};
// Says more than the plain "No changes" below: sessions did run here and have ended, and they left
// nothing to commit.
inline constexpr Localized kSessionsFinishedClean{"Sessions finished; nothing to commit", "会话做完了，没有改动"};
inline constexpr Localized kNoChanges{"No changes", "没有改动"};

// Previews.
inline constexpr Localized kNoDifferences{"No differences to show", "没有可显示的差异"};
// The leading space and dot are part of the suffix, so it joins a name directly, as in "main.cpp ·
// Staged Changes".
inline constexpr Localized kStagedSuffix{" · Staged Changes", " · 暂存区更改"};
inline constexpr Localized kWorkingSuffix{" · Working Changes", " · 工作区更改"};
// The last line of a preview that was cut: a large file loaded whole would
// hold up the island.
inline constexpr Localized kPreviewCut{"[The rest was cut: a preview shows the first 2 MiB]",
                                       "[其余内容已截断：预览只显示前 2 MiB]"};

// Stashes.
inline constexpr Localized kStashTitle{"Stash Changes", "储藏更改"};
// Says "restore" because stashing takes the changes out of the working tree, which could look like
// a loss to someone new to git.
inline constexpr Localized kStashDetail{
    "Save current changes and restore the working tree. Apply them later from Stashes.",
    "保存当前更改并还原工作区，之后可从储藏列表恢复。"};
inline constexpr Localized kStashConfirm{"Stash", "储藏"};
// Optional because git writes a message of its own when a stash is pushed without one.
inline constexpr Localized kStashField{"Message (optional)", "储藏说明（可选）"};
// A choice of its own because git leaves untracked files in place by default when it stashes.
inline constexpr Localized kStashUntracked{"Include untracked files", "包含未跟踪的文件"};
inline constexpr Localized kApplyTitle{"Apply Stash", "应用储藏"};
inline constexpr Localized kApplyDetail{"Apply the stash to the working tree. The stash will be kept.",
                                        "把储藏更改应用到当前工作区，原储藏会保留。"};
inline constexpr Localized kApplyConfirm{"Apply", "应用"};
inline constexpr Localized kPopTitle{"Pop Stash", "应用并删除储藏"};
// Pop is worded as an apply followed by a removal, and the removal depends on the apply: a
// conflict leaves the entry in the list.
inline constexpr Localized kPopDetail{"Remove the stash after a successful apply. Keep it if conflicts occur.",
                                      "应用成功后删除这条储藏，发生冲突时保留。"};
inline constexpr Localized kPopConfirm{"Pop", "应用并删除"};
inline constexpr Localized kDeleteTitle{"Delete Stash?", "删除储藏？"};
// The order promised here is the one stashActionWork keeps: the recovery reference is written
// before the entry goes, so the commit stays reachable throughout.
inline constexpr Localized kDeleteDetail{
    "Delete only this stash without changing the working tree. A recovery reference is saved first.",
    "仅删除这条储藏，不改变工作区。删除前会保留恢复引用。"};
inline constexpr Localized kDeleteConfirm{"Delete", "删除"};
inline constexpr Localized kRenameTitle{"Rename Stash", "重命名储藏"};
// The move to the top comes from how a rename works: the same contents are stored again as a new
// entry with the new message, and the old entry is then removed.
inline constexpr Localized kRenameDetail{
    "Update the message without changing its contents. This stash moves to the top.",
    "修改说明，内容保持不变；这条储藏会移到列表顶部。"};
inline constexpr Localized kRenameConfirm{"Rename", "重命名"};
inline constexpr Localized kRenameField{"Stash message", "储藏说明"};
// Entries are addressed by position. If another program pushes a stash, the one that was stash@{0}
// becomes stash@{1}, and acting on the old place would hit the wrong entry.
inline constexpr Localized kStashListChanged{"The stash list changed. Select the stash again",
                                             "储藏列表已变化，请重新选择"};
// The English half ends in a space so that a reason can follow; the Chinese full stop needs none.
inline constexpr Localized kApplyIncomplete{"Apply did not complete; the stash was retained. ",
                                            "应用未完成，储藏已保留。"};
// Covers a pop whose apply worked but whose entry could no longer be trusted to sit at the same
// place. Leaving an extra stash is recoverable, while dropping a stranger's is not.
inline constexpr Localized kPopListChanged{"Changes were applied; the stash list changed, so no entry was removed",
                                           "更改已应用；储藏列表已变化，未删除任何条目"};
// Here the list had not moved but the removal itself failed, so the text ends open for the reason.
inline constexpr Localized kPopDropFailed{"Changes were applied; the original stash is retained. ",
                                          "更改已应用，原储藏仍保留。"};
// The message is kept in a reflog entry, which is one line, so a line break cannot be stored in
// it.
inline constexpr Localized kSingleLineMessage{"Enter a single-line stash message", "请输入单行储藏说明"};
inline constexpr Localized kCannotReadStash{"Could not read the stash contents", "无法读取储藏内容"};
// A stash is a commit of a particular shape, with the index state as an extra parent, so a hash
// that names an ordinary commit is not enough.
inline constexpr Localized kNotAStash{"This is not a valid stash object", "这不是有效的储藏对象"};
inline constexpr Localized kCannotSaveMessage{"Could not save the stash message", "无法保存储藏说明"};
// Reports a rename overtaken by another program between its steps: the new entry is stored, the
// old one is left alone, and the user sees both.
inline constexpr Localized kStashListRaced{
    "The stash list changed concurrently; both entries were retained. Refresh to review",
    "储藏列表同时发生变化；已保留新旧条目，请刷新检查"};
// Differs from the race above in its cause: the removal of the old entry failed, and the result is
// again a duplicate, never lost contents.
inline constexpr Localized kOldEntryKept{
    "The new message was saved; the old entry could not be removed. Contents are retained",
    "新说明已保存，旧条目未能移除；内容仍保留"};
inline constexpr Localized kStashApplied{"Stash applied; the original stash was kept", "已应用储藏，原储藏已保留"};
inline constexpr Localized kStashPopped{"Stash applied and removed", "已应用并删除储藏"};
inline constexpr Localized kStashDeleted{"Stash deleted; a recovery reference was retained",
                                         "已删除储藏，恢复引用已保留"};
// For a rename whose message is the same as before; unlike the next text it makes no mention of a
// move.
inline constexpr Localized kStashUnchanged{"The stash message is unchanged", "储藏说明未更改"};
inline constexpr Localized kStashRenamed{"Stash renamed and moved to the top", "已重命名，储藏已移到顶部"};

// Patches.
inline constexpr Localized kInvalidCommit{"Invalid commit", "无效的提交"};
inline constexpr Localized kNoFileDifferences{"No file differences", "没有文件差异"};
inline constexpr Localized kSaveAsPatch{"Save as Patch", "导出补丁"};
// The space at the end belongs to the prefix, so that what follows can be added bare.
inline constexpr Localized kPatchSavedBefore{"Patch saved: ", "补丁已保存："};
inline constexpr Localized kSaveAsPatchMenu{"Save as Patch…", "导出补丁…"};

// Branches and commits.
inline constexpr Localized kCheckoutTitleBefore{"Checkout Commit ", "Checkout 提交 "};
// With abc1234 the two halves read "Checkout Commit abc1234?"; the Chinese one closes with a
// full-width question mark.
inline constexpr Localized kCheckoutTitleAfter{"?", "？"};
// The English sentence is two adjacent literals that the compiler joins, so the space after
// "stash" at the break must stay.
inline constexpr Localized kCheckoutDetail{
    "Switch to a historical commit with a detached HEAD. The current branch stays in place. Commit or stash "
    "unsaved changes first.",
    "切换到历史提交（游离 HEAD），当前分支位置保持不变。未保存更改需要先提交或储藏。"};
inline constexpr Localized kCheckoutConfirm{"Checkout", "切换提交"};
inline constexpr Localized kNewBranchTitle{"New Branch", "新建分支"};
inline constexpr Localized kNewBranchDetailBefore{"Create a branch at ", "从提交 "};
// Empty in English because the sentence ends with the commit: "Create a branch at abc1234".
// Chinese puts the verb last, as in "从提交 abc1234 创建分支", so both halves must be used.
inline constexpr Localized kNewBranchDetailAfter{"", " 创建分支"};
inline constexpr Localized kNewBranchConfirm{"Create", "创建"};
inline constexpr Localized kBranchName{"Branch name", "分支名称"};
inline constexpr Localized kCheckoutAfterCreating{"Checkout after creating", "创建后切换到新分支"};
inline constexpr Localized kInvalidBranch{"Invalid branch name or commit", "无效的分支名或提交"};
inline constexpr Localized kBranchChanged{"The branch changed. Refresh first", "分支已变化，请刷新"};
inline constexpr Localized kCheckedOutBefore{"Checked out ", "已切换到 "};
// Follows the commit's name, giving "Checked out abc1234 (detached HEAD)", and so reminds the user
// that no branch is checked out.
inline constexpr Localized kCheckedOutAfter{" (detached HEAD)", "（游离 HEAD）"};
inline constexpr Localized kCreatedBranch{"Created branch ", "已创建分支 "};
inline constexpr Localized kSwitchedBranch{"Switched to branch ", "已切换到分支 "};
// The English equals the confirm text for checking out a commit, but the Chinese here says "switch
// branch" and there "switch commit", so the two constants cannot be merged.
inline constexpr Localized kMenuCheckoutBranch{"Checkout", "切换分支"};
inline constexpr Localized kMenuNewBranch{"New Branch…", "新建分支…"};
inline constexpr Localized kMenuCheckoutCommit{"Checkout Commit…", "切换提交…"};

// The outline's menu.
inline constexpr Localized kOpenFile{"Open File", "打开文件"};
// The suffix tells the committed version apart from the file in the working tree, which may differ
// or be gone.
inline constexpr Localized kOpenFileHead{"Open File (HEAD)", "打开文件（HEAD）"};
inline constexpr Localized kRepositoryChanged{"The repository changed. Select files again",
                                              "仓库已变化，请重新选择文件"};
inline constexpr Localized kFilesSuffix{" files", " 个文件"};

// The settings menu, the changes header and the commit menu.
inline constexpr Localized kGitSettings{"Git Settings", "Git 设置"};
inline constexpr Localized kCommitWithoutStaged{"Commit Without Staged Files", "没有暂存文件时提交"};
inline constexpr Localized kAiWithoutStaged{"AI Summary Without Staged Files", "没有暂存文件时 AI 总结"};
inline constexpr Localized kAskEachTime{"Ask Each Time", "每次询问"};
inline constexpr Localized kAlwaysStageAll{"Always Stage All and Commit", "始终暂存全部并提交"};
// Shares its English with the summary choice below, but the Chinese names the action, commit here
// and summarize there, so each menu needs its own constant.
inline constexpr Localized kStagedOnlyCommit{"Staged Files Only", "仅提交已暂存文件"};
inline constexpr Localized kAlwaysSummarizeAll{"Always Summarize All Changes", "始终总结全部更改"};
inline constexpr Localized kStagedOnlySummary{"Staged Files Only", "仅总结已暂存文件"};
inline constexpr Localized kViewAsList{"View as List", "以列表形式查看"};
inline constexpr Localized kViewAsTree{"View as Tree", "以树形式查看"};
inline constexpr Localized kCommitStaged{"Commit Staged Changes", "提交已暂存的更改"};
inline constexpr Localized kGenerateFromAll{"Generate from All Changes", "AI 根据全部改动生成"};
inline constexpr Localized kSourceControlFiles{"Source control files", "源代码管理文件"};

// What assistive technology hears of the controls that show only a glyph or
// a state.
inline constexpr Localized kExpanded{"Expanded", "已展开"};
inline constexpr Localized kCollapsed{"Collapsed", "已收起"};
inline constexpr Localized kCommitMessage{"Commit Message", "提交说明"};

// "git failed (<code>)"; the Chinese form uses full-width parentheses.
inline constexpr Localized kGitFailedBefore{"git failed (", "git 出错了（"};
// With code 128 the halves give "git failed (128)" and "git 出错了（128）".
inline constexpr Localized kGitFailedAfter{")", "）"};

}  // namespace zarp::native_island::git_texts
