/*
 * Inserts one item behind the first "std:paste" item of the first top-level Edit submenu, which it
 * finds by English title, so it has to run before the menu is translated.
 */
#include "zarp/app/menu/paste_and_match_style.h"

namespace zarp::menu {

void add_paste_and_match_style(shell::Menu& menu, const std::function<void(const std::string&)>& report) {
  shell::MenuItem* edit = nullptr;
  for (auto& item : menu.top)
    if (item.title == "Edit" && item.kind == shell::MenuItem::Kind::submenu) {
      edit = &item;
      break;
    }
  if (!edit) {
    report(kEditMenuMissing);
    return;
  }
  for (auto it = edit->items.begin(); it != edit->items.end(); ++it) {
    if (it->id != "std:paste") continue;
    auto item = shell::MenuItem::standard(kPasteAndMatchStyleRole, kPasteAndMatchStyleTitle);
    item.accelerator = kPasteAndMatchStyleShortcut;
    // Inserting can invalidate `it`, so the function returns at once.
    edit->items.insert(it + 1, std::move(item));
    return;
  }
}

}  // namespace zarp::menu
