// The application menu: the application's own items with their shortcuts on
// top of the shell's standard menu, and what an activated item does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/shell/menu.h"
#include "zarp/shell/shell.h"

namespace zarp::menu {

inline constexpr const char* kMenuCommandEvent = "menu-command";
inline constexpr const char* kCommandPrefix = "cmd:";

using shell::Menu;
using shell::MenuItem;

// The standard menu the application starts from: application menu, File,
// Edit, View, Window, Help, with the platform's standard items.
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

// Carries out an activation: reloads `main`, or sends "menu-command" with the
// command name to `main` only. Failures are dropped.
void handle_menu_activation(shell::App& app, std::string_view id);

}  // namespace zarp::menu
