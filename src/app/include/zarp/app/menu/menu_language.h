// The main window's menu bar in the front end's language: the same menu with
// its titles in Chinese, and the titles keyed the way the shell relabels a
// shown menu bar (shell::set_window_menu_titles), so a person who switches
// the language sees the menu bar follow.
#pragma once

#include <map>
#include <string>

#include "zarp/shell/menu.h"

namespace zarp::menu {

// The menu with every title in the language given (English: unchanged).
// Titles without a translation stay as they are.
shell::Menu localized_menu(const shell::Menu& english_menu, bool english, const std::string& product_name);

// Key → title of every item of the menu, keyed by shell::menu_item_key of
// the English menu's item (the menus have one shape).
std::map<std::string, std::string> menu_titles(const shell::Menu& english_menu, const shell::Menu& shown);

}  // namespace zarp::menu
