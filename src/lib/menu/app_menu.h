// The application menu as data: the shell's standard menu, the application's
// own items with their shortcuts, and what an activated item does. The shell
// renders the tree; items of standard roles that the desktop has no
// counterpart for are left out there, keeping the order here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::menu {

inline constexpr const char* kMenuCommandEvent = "menu-command";
inline constexpr const char* kCommandPrefix = "cmd:";

struct MenuItem {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;           // "cmd:<name>", "reload", "force-reload", or "std:<role>" for standard items
  std::string title;
  std::string accelerator;  // "CmdOrCtrl+Shift+R"; empty for none
  bool enabled = true;
  std::vector<MenuItem> items;  // submenus only

  static MenuItem separator() { return {Kind::separator, "", "", "", true, {}}; }
  static MenuItem standard(std::string role, std::string title) {
    return {Kind::item, "std:" + role, std::move(title), "", true, {}};
  }
  static MenuItem submenu(std::string title, std::vector<MenuItem> items) {
    return {Kind::submenu, "", std::move(title), "", true, std::move(items)};
  }
};

struct Menu {
  std::vector<MenuItem> top;  // top-level submenus in order
};

// The shell's standard menu: application menu, File, Edit, View, Window, Help.
Menu standard_menu(const std::string& product_name);

// An application command item: id "cmd:<name>". A shortcut the accelerator
// syntax refuses leaves the item without one.
MenuItem app_menu_item(std::string_view command, std::string_view title, std::string_view shortcut);

// Whether a shortcut is written in the accelerator syntax.
bool valid_accelerator(std::string_view shortcut);

// Adds the application's items to a standard menu (the set-up hook's menu step).
Status build_app_menu(Menu& menu);

// What activating an item does.
struct MenuAction {
  enum class Kind { none, reload, force_reload, emit_command } kind = Kind::none;
  std::string command;  // emit_command: the name sent as "menu-command"
};
MenuAction on_app_menu_event(std::string_view id);

}  // namespace zarp::menu
