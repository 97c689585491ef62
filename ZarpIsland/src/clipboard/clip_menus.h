// The shelf's three menus as data: the card's context menu (which items a
// card has, in order, with their shown shortcuts), the "More" menu's pause
// item and the fixed tables of pause lengths, retention choices and
// shortcuts. The views turn these into menus and call the commands the
// items name; nothing here acts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clipboard/shelf_model.h"

namespace zarp::clip {

enum class CardAction {
  paste,
  paste_plain,
  copy,
  rename,
  edit,
  annotate,
  trim,
  open,
  preview,
  pin_to,
  remove_from_board,
  show_in_folder,
  divider,
  remove,
};

struct CardMenuItem {
  CardAction action;
  std::string title;
  std::string shortcut;  // empty: none shown
};

// The items of a card's context menu while `board` is shown.
std::vector<CardMenuItem> card_menu(const ClipCard& card, const std::optional<std::string>& board,
                                    const std::vector<ClipPinboard>& pinboards, bool english);

struct MenuChoice {
  std::string title;
  int value;  // minutes (0: until resumed) or days
};
std::vector<MenuChoice> pause_choices(bool english);
std::vector<MenuChoice> retention_choices(bool english);

// The "More" menu's pause item while recording is paused: "Resume", or with
// an end the time it was meant to end ("HH:mm"); none while recording.
std::optional<std::string> resume_title(bool paused, const std::optional<std::string>& until_hhmm, bool english);

struct Shortcut {
  std::string keys, description;
};
std::vector<Shortcut> shortcut_table(bool english);
// One line of the Shortcuts submenu: the keys, an ideographic space, the description.
std::string shortcut_line(const Shortcut& row);

}  // namespace zarp::clip
