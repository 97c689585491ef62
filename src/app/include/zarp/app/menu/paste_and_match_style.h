// "Paste and Match Style": pastes the clipboard's plain text. Added to the
// Edit menu directly after its first Paste item.
#pragma once

#include <functional>
#include <string>

#include "zarp/shell/menu.h"

namespace zarp::menu {

inline constexpr const char* kPasteAndMatchStyleTitle = "Paste and Match Style";
inline constexpr const char* kPasteAndMatchStyleRole = "paste-as-plain-text";
// Option-Shift-Command-V; Command is Control here.
inline constexpr const char* kPasteAndMatchStyleShortcut = "CmdOrCtrl+Alt+Shift+V";
inline constexpr const char* kEditMenuMissing = "app menu: Edit menu not found, Paste and Match Style not added";

// A menu without an "Edit" submenu gets `report(kEditMenuMissing)`; an Edit
// menu without a Paste item is left as it is, silently.
void add_paste_and_match_style(shell::Menu& menu, const std::function<void(const std::string&)>& report);

}  // namespace zarp::menu
