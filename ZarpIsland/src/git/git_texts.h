// The git board's texts, as English and Chinese pairs.
#pragma once

#include "shared/texts.h"

namespace zarp::native_island::git_texts {

inline constexpr Localized kGitNotFound{"git not found", "没找到 git"};
// On Linux git comes from the package manager, not from developer tools.
inline constexpr Localized kGitNotInstalled{
    "git isn't installed. Install it with your package manager, then reopen this tab.",
    "没有安装 git。请用软件包管理器安装后，再重新打开这个标签页。"};
inline constexpr Localized kNotReadableRepository{"Not a readable Git repository: ", "不是可读取的 Git 仓库："};
inline constexpr Localized kAddRepositories{"Add Repositories", "添加仓库"};
inline constexpr Localized kAddRepositoriesMessage{"Choose folders containing existing Git repositories",
                                                   "选择一个或多个已有 Git 项目的文件夹"};
// "git failed (<code>)"; the Chinese form uses full-width parentheses.
inline constexpr Localized kGitFailedBefore{"git failed (", "git 出错了（"};
inline constexpr Localized kGitFailedAfter{")", "）"};

}  // namespace zarp::native_island::git_texts
