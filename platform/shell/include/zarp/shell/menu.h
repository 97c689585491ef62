// Menus as data. Items of standard roles ("std:<role>") do the platform's own
// work (quit, copy, minimise ...); the shell renders a menu as the menu bar of a window and
// leaves out the roles this desktop has no counterpart for (Services, Hide,
// ...), keeping the order of the rest.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::shell {

struct MenuItem {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;  // "cmd:<name>", "reload", "force-reload", or "std:<role>" for standard items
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

// Main thread. Shows the menu as the menu bar of the window `label`, with its
// shortcuts; `on_activate` receives the identifier of every activated item
// that is not of a standard role (standard items do their own work).
Status set_window_menu(const std::string& label, const Menu& menu,
                       std::function<void(const std::string& id)> on_activate);

// The key by which a shown item is given a new title: its identifier, or for
// a submenu "submenu:" and its title as the menu was shown with.
inline std::string menu_item_key(const MenuItem& item) {
  return item.kind == MenuItem::Kind::submenu ? "submenu:" + item.title : item.id;
}

// Main thread. Gives the items of the menu bar shown on `label` the titles
// named by their keys (for another language); the others keep theirs.
Status set_window_menu_titles(const std::string& label, const std::map<std::string, std::string>& titles);

}  // namespace zarp::shell
