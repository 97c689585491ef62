/*
 * Builds the menu bar and turns a chosen item back into an action. standard_menu supplies the
 * base, and build_app_menu changes that Menu in place, adding a Go submenu and items whose ids
 * carry kCommandPrefix. When an item is chosen, handle_menu_activation asks on_app_menu_event what
 * its id means, then reloads `main` or sends it the command name. Submenus are found by their
 * English titles, so the menu must be built before localized_menu translates it.
 */
#include "zarp/app/menu/app_menu.h"

#include <algorithm>
#include <cctype>

namespace zarp::menu {

namespace {

using Kind = MenuItem::Kind;

// Looks at the top level only, and the first match wins. The pointer refers into menu.top, so
// inserting a top-level item can invalidate it.
MenuItem* find_submenu(Menu& menu, std::string_view title) {
  for (auto& item : menu.top)
    if (item.kind == Kind::submenu && item.title == title) return &item;
  return nullptr;
}

// Puts the items, in order, at the top of the submenu, then one separator.
void prepend_menu_items(MenuItem& submenu, std::vector<MenuItem> items) {
  items.push_back(MenuItem::separator());
  submenu.items.insert(submenu.items.begin(), items.begin(), items.end());
}

std::string strip_ampersands(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

bool is_modifier(std::string_view part) {
  for (std::string_view m :
       {"CmdOrCtrl", "CommandOrControl", "Cmd", "Command", "Ctrl", "Control", "Shift", "Alt", "Option", "Super"})
    if (part == m) return true;
  return false;
}

bool is_key(std::string_view key) {
  // A single character must be a letter, a digit or a square bracket; other punctuation has to be
  // spelled out, such as "Comma" for a comma.
  if (key.size() == 1) return std::isalnum(static_cast<unsigned char>(key[0])) || key == "[" || key == "]";
  for (std::string_view k : {"Comma", "Backslash", "Slash", "Equal", "Minus", "Backquote", "Period", "Semicolon",
                             "Quote", "Space", "Enter", "Escape", "Tab", "Backspace", "Delete"})
    if (key == k) return true;
  if (key.size() == 6 && key.starts_with("Digit") && std::isdigit(static_cast<unsigned char>(key[5]))) return true;
  return false;
}

}  // namespace

// Splits at each plus sign: all parts but the last must be modifiers, and the last must be a key.
// "CmdOrCtrl+Shift+G" gives two modifiers and G. A bare "N" passes, while "CmdOrCtrl+" fails
// because its last part is empty. Matching is case-sensitive.
bool valid_accelerator(std::string_view shortcut) {
  if (shortcut.empty()) return false;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto plus = shortcut.find('+', start);
    parts.push_back(shortcut.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (!is_modifier(parts[i])) return false;
  return is_key(parts.back());
}

MenuItem app_menu_item(std::string_view command, std::string_view title, std::string_view shortcut) {
  MenuItem item;
  item.id = std::string(kCommandPrefix) + std::string(command);
  item.title = std::string(title);
  // An empty or malformed shortcut doesn't reject the item; it is just added without an
  // accelerator.
  if (valid_accelerator(shortcut)) item.accelerator = std::string(shortcut);
  return item;
}

// build_app_menu relies on this layout: it takes the first submenu as the application's and finds
// File, Edit, View, Window and Help by these exact titles. Change a title or the order in both
// places.
Menu standard_menu(const std::string& product_name) {
  using M = MenuItem;
  Menu menu;
  menu.top.push_back(M::submenu(
      product_name,
      {M::standard("about", "About " + product_name), M::separator(), M::standard("services", "Services"),
       M::separator(), M::standard("hide", "Hide " + product_name), M::standard("hide-others", "Hide Others"),
       M::separator(), M::standard("quit", "Quit " + product_name)}));
  menu.top.push_back(M::submenu("File", {M::standard("close-window", "Close Window")}));
  menu.top.push_back(M::submenu(
      "Edit", {M::standard("undo", "Undo"), M::standard("redo", "Redo"), M::separator(), M::standard("cut", "Cut"),
               M::standard("copy", "Copy"), M::standard("paste", "Paste"), M::standard("select-all", "Select All")}));
  menu.top.push_back(M::submenu("View", {M::standard("fullscreen", "Toggle Full Screen")}));
  menu.top.push_back(M::submenu("Window", {M::standard("minimize", "Minimize"), M::standard("zoom", "Zoom"),
                                           M::separator(), M::standard("close-window", "Close Window")}));
  menu.top.push_back(M::submenu("Help", {}));
  return menu;
}

// Call it once per menu, since a second run would insert everything again. A submenu that isn't
// found is skipped, and the result is still ok.
Status build_app_menu(Menu& menu) {
  if (!menu.top.empty() && menu.top[0].kind == Kind::submenu) {
    auto& app = menu.top[0].items;
    // Works out the iterator afresh for each insert, because the previous insert may have moved
    // the storage. An index past the end is clamped, so a shorter submenu gets the item appended.
    auto at = [&](std::size_t i) { return app.begin() + static_cast<std::ptrdiff_t>(std::min(i, app.size())); };
    app.insert(at(2), app_menu_item("settings", "Settings…", "CmdOrCtrl+Comma"));
    app.insert(at(3), MenuItem::separator());
    // Each index counts the items inserted before it. On the standard menu, Settings… and its
    // separator take places 2 and 3, which moves Hide Others from 5 to 7, so 8 puts Show All right
    // behind it.
    app.insert(at(8), MenuItem::standard("show-all", "Show All"));
  }
  if (auto* file = find_submenu(menu, "File"))
    prepend_menu_items(*file,
                       {app_menu_item("new", "New", "CmdOrCtrl+N"), app_menu_item("capture", "Capture Idea…", "")});
  if (auto* view = find_submenu(menu, "View")) {
    // Built by hand rather than with app_menu_item: the id must be the plain "reload" that
    // on_app_menu_event compares with, without the command prefix.
    MenuItem reload{Kind::item, "reload", "Reload", "CmdOrCtrl+R", true, {}};
    MenuItem force{Kind::item, "force-reload", "Force Reload", "CmdOrCtrl+Shift+R", true, {}};
    prepend_menu_items(*view, {reload, force, MenuItem::separator(), app_menu_item("search", "Search…", "CmdOrCtrl+K"),
                               app_menu_item("toggle-sidebar", "Toggle Sidebar", "CmdOrCtrl+Backslash"),
                               app_menu_item("toggle-ai", "Toggle AI Chat", "CmdOrCtrl+Slash"),
                               app_menu_item("toggle-editor-sidebar", "Toggle Editor Sidebar", "CmdOrCtrl+Shift+Slash"),
                               MenuItem::separator(), app_menu_item("zoom-reset", "Actual Size", "CmdOrCtrl+Digit0"),
                               app_menu_item("zoom-in", "Zoom In", "CmdOrCtrl+Equal"),
                               app_menu_item("zoom-out", "Zoom Out", "CmdOrCtrl+Minus")});
  }
  if (auto* edit = find_submenu(menu, "Edit")) {
    edit->items.push_back(MenuItem::separator());
    edit->items.push_back(MenuItem::submenu(
        "Find", {app_menu_item("find", "Find…", "CmdOrCtrl+F"), app_menu_item("find-next", "Find Next", "CmdOrCtrl+G"),
                 app_menu_item("find-previous", "Find Previous", "CmdOrCtrl+Shift+G")}));
  }
  if (auto* window = find_submenu(menu, "Window")) {
    // Removes just the standard item and ignores ampersands in its title. The File submenu keeps
    // its own Close Window, and the separator left here then divides Zoom from Bring All to Front.
    std::erase_if(window->items, [](const MenuItem& i) {
      return i.id.starts_with("std:") && strip_ampersands(i.title) == "Close Window";
    });
    window->items.push_back(MenuItem::standard("bring-all-to-front", "Bring All to Front"));
  }
  if (auto* help = find_submenu(menu, "Help"))
    help->items.push_back(app_menu_item("keyboard-shortcuts", "Keyboard Shortcuts", ""));
  MenuItem go = MenuItem::submenu(
      "Go",
      {app_menu_item("back", "Back", "CmdOrCtrl+["), app_menu_item("forward", "Forward", "CmdOrCtrl+]"),
       MenuItem::separator(), app_menu_item("go-calendar", "Calendar", "CmdOrCtrl+Backquote"),
       app_menu_item("go-inbox", "Ideas", "CmdOrCtrl+1"), app_menu_item("go-tasks", "Task List", "CmdOrCtrl+2"),
       app_menu_item("go-projects", "Projects", "CmdOrCtrl+3"), app_menu_item("go-daily", "Daily Notes", "CmdOrCtrl+4"),
       MenuItem::separator(), app_menu_item("today", "Today", "CmdOrCtrl+T")});
  const std::size_t n = menu.top.size();
  // Places Go before the last two submenus: with the standard six, n - 2 is 4, which is between
  // View and Window. With fewer than two it goes first, as n - 2 would wrap around. This insert
  // comes last because it can invalidate the submenu pointers used above.
  menu.top.insert(menu.top.begin() + static_cast<std::ptrdiff_t>(n < 2 ? 0 : n - 2), std::move(go));
  return ok();
}

MenuAction on_app_menu_event(std::string_view id) {
  if (id == "reload") return {MenuAction::Kind::reload, ""};
  if (id == "force-reload") return {MenuAction::Kind::force_reload, ""};
  // The 4 here and in substr has to equal the length of kCommandPrefix, so change them together.
  if (id.size() >= 4 && id.starts_with(kCommandPrefix))
    return {MenuAction::Kind::emit_command, std::string(id.substr(4))};
  return {};
}

void handle_menu_activation(shell::App& app, std::string_view id) {
  MenuAction action = on_app_menu_event(id);
  switch (action.kind) {
    case MenuAction::Kind::reload: app.reload("main", false); break;
    case MenuAction::Kind::force_reload: app.reload("main", true); break;
    case MenuAction::Kind::emit_command:
      // Without a `main` window the command is dropped, not queued.
      if (app.has_window("main")) app.emit_to("main", kMenuCommandEvent, shell::Json(action.command));
      break;
    case MenuAction::Kind::none: break;
  }
}

}  // namespace zarp::menu
