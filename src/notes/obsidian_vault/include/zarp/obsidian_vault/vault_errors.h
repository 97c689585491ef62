// The failure texts of the vault commands, verbatim (the front end's message
// catalogue pairs each with its English form).
#pragma once

namespace zarp::obsidian_vault::errors {

// Holds the failure texts as inline constants, shared by every source that includes them. The
// wording itself is what the front end matches on, so changing even one character here means
// changing its catalogue too.
inline constexpr const char* kGrantNotSaved = "无法保存 Obsidian 库授权";
inline constexpr const char* kRootNotFound = "找不到 Obsidian 库文件夹";
inline constexpr const char* kRootNotGranted = "请重新选择 Obsidian 库文件夹";
inline constexpr const char* kInvalidPath = "Obsidian 库中的文件路径无效";
inline constexpr const char* kOutsideVault = "文件位置超出了 Obsidian 库文件夹";
inline constexpr const char* kNotRegular = "Obsidian 库中的同名位置不是普通文件";
inline constexpr const char* kSymlinkTarget = "不能修改 Obsidian 库中的符号链接";
inline constexpr const char* kReadFailed = "读取 Obsidian 库失败";
inline constexpr const char* kWriteFailed = "写入 Obsidian 库失败";
inline constexpr const char* kTrashFailed = "无法将 Obsidian 笔记移到废纸篓";
inline constexpr const char* kTooManyFiles = "Obsidian 库中的 Markdown 文件超过 20000 个";
// The limit is written out in the text; kMaxNoteBytes in vault_notes.h is 16'777'216, so the two
// have to change together.
inline constexpr const char* kTooLarge = "笔记超过 16 MB，无法写入 Obsidian 库";
inline constexpr const char* kImageUnreadable = "无法读取 Obsidian 库中的图片";
inline constexpr const char* kTooManyRead = "一次读取的 Obsidian 笔记过多";
inline constexpr const char* kRenameFailed = "重命名 Obsidian 笔记失败";

}  // namespace zarp::obsidian_vault::errors
