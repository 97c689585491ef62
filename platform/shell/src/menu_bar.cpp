// Menus rendered as a GTK menu bar at the top of a window. Standard roles map
// to what GTK and WebKit offer; the roles this desktop has no counterpart for
// are left out, and separators that would then stand next to each other, or
// at either end, are dropped.
#include "zarp/shell/menu.h"

#include <gtk/gtk.h>

#include <map>

#include "shell_app.h"

namespace zarp::shell {

// Where a shown item keeps its key and a window its menu bar, for retitling.
constexpr const char* kMenuKey = "zarp-menu-key";
constexpr const char* kMenuBar = "zarp-menu-bar";

namespace {

// "CmdOrCtrl+Shift+G" → "<Control><Shift>g"; empty when GTK cannot read it.
std::string gtk_accelerator(const std::string& accelerator) {
  // Only the last part of an accelerator is looked up here; the parts before it are modifiers.
  static const std::map<std::string, std::string> keys{
      {"Comma", "comma"},   {"Backslash", "backslash"}, {"Slash", "slash"},      {"Equal", "equal"},
      {"Minus", "minus"},   {"Backquote", "grave"},     {"[", "bracketleft"},    {"]", "bracketright"},
      {"Period", "period"}, {"Semicolon", "semicolon"}, {"Quote", "apostrophe"}, {"Space", "space"},
      {"Enter", "Return"},  {"Escape", "Escape"},       {"Tab", "Tab"},          {"Backspace", "BackSpace"},
      {"Delete", "Delete"}};
  std::string out;
  std::size_t start = 0;
  for (;;) {
    auto plus = accelerator.find('+', start);
    std::string part = accelerator.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    // No further plus sign makes this part the key. "CmdOrCtrl+Digit5" arrives here with
    // "<Control>" in out, and "Digit5" adds "5". A single character is lowered, so "G" adds "g"; a
    // name in neither form, such as "F5", passes unchanged.
    if (plus == std::string::npos) {
      if (auto it = keys.find(part); it != keys.end()) out += it->second;
      else if (part.size() == 6 && part.starts_with("Digit")) out += part.substr(5);
      else if (part.size() == 1) out += static_cast<char>(g_ascii_tolower(part[0]));
      else out += part;
      break;
    }
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control" || part == "Cmd" ||
        part == "Command")
      out += "<Control>";
    else if (part == "Shift") out += "<Shift>";
    else if (part == "Alt" || part == "Option") out += "<Alt>";
    else if (part == "Super") out += "<Super>";
    start = plus + 1;
  }
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(out.c_str(), &key, &mods);
  // The parser reports text it cannot read as key 0. An empty accelerator ends here too, so an
  // item without a shortcut gets the empty string.
  return key == 0 ? "" : out;
}

// Shift changes what a punctuation key types ("/" becomes "?"), and GTK
// matches the key it receives: such a shortcut needs the shifted key as well.
guint shifted_keyval(guint key) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, key, &keys, &count) || count == 0) return 0;
  guint shifted = 0;
  // Asks what the key's first position in the keymap types with Shift held, so the result follows
  // the user's keyboard layout.
  gdk_keymap_translate_keyboard_state(keymap, keys[0].keycode, GDK_SHIFT_MASK, keys[0].group, &shifted, nullptr,
                                      nullptr, nullptr);
  g_free(keys);
  // 0 tells the caller that there is no second key to register.
  return shifted != key ? shifted : 0;
}

// Keep this list in step with run_role: build_items drops a "std:" item whose role is not named
// here, and a role named here without a branch there would show an item that does nothing.
bool role_supported(const std::string& role) {
  for (const char* r : {"quit", "close-window", "undo", "redo", "cut", "copy", "paste", "paste-as-plain-text",
                        "select-all", "fullscreen", "minimize", "zoom", "bring-all-to-front"})
    if (role == r) return true;
  return false;
}

// What the items of one window's menu share. The window owns it and the items keep plain pointers
// to it, so it has to outlive their activations.
struct MenuContext {
  std::string label;
  std::function<void(const std::string&)> on_activate;
};

// Looks the window up by label at each activation instead of keeping a pointer to it. "quit" is
// tested before the missing window, so it works without one; the other roles do nothing then.
void run_role(const std::string& role, const std::string& label) {
  auto* app = current_app();
  if (!app) return;
  auto* entry = app->find(label);
  if (role == "quit") {
    app->exit_flow(std::nullopt);
  } else if (!entry) {
    return;
  } else if (role == "close-window") {
    app->hide_window(label);
  } else if (role == "undo" || role == "redo" || role == "cut" || role == "copy" || role == "paste") {
    const char* command = role == "undo"   ? WEBKIT_EDITING_COMMAND_UNDO
                          : role == "redo" ? WEBKIT_EDITING_COMMAND_REDO
                          : role == "cut"  ? WEBKIT_EDITING_COMMAND_CUT
                          : role == "copy" ? WEBKIT_EDITING_COMMAND_COPY
                                           : WEBKIT_EDITING_COMMAND_PASTE;
    webkit_web_view_execute_editing_command(entry->view, command);
  } else if (role == "paste-as-plain-text") {
    webkit_web_view_execute_editing_command(entry->view, WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT);
  } else if (role == "select-all") {
    webkit_web_view_execute_editing_command(entry->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
  } else if (role == "fullscreen") {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(entry->window));
    // A window that is not realized has no GdkWindow yet and counts as not fullscreen.
    bool full = w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN);
    full ? gtk_window_unfullscreen(entry->window) : gtk_window_fullscreen(entry->window);
  } else if (role == "minimize") {
    gtk_window_iconify(entry->window);
  } else if (role == "zoom") {
    gtk_window_is_maximized(entry->window) ? gtk_window_unmaximize(entry->window) : gtk_window_maximize(entry->window);
  } else if (role == "bring-all-to-front") {
    for (auto& [name, e] : app->views) gtk_window_present(e->window);
  }
}

GtkWidget* build_items(const std::vector<MenuItem>& items, MenuContext* context, GtkAccelGroup* accel);

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<std::pair<std::string, MenuContext*>*>(data);
  const std::string& id = activation->first;
  // "std:copy" runs the role "copy" on the menu's own window; an id without the prefix goes to the
  // application's callback, if it gave one.
  if (id.starts_with("std:")) run_role(id.substr(4), activation->second->label);
  else if (activation->second->on_activate) activation->second->on_activate(id);
}

GtkWidget* build_item(const MenuItem& item, MenuContext* context, GtkAccelGroup* accel) {
  if (item.kind == MenuItem::Kind::separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_label(item.title.c_str());
  // The item owns a copy of the key, since the string menu_item_key returned is gone after this
  // statement. retitle finds the item by it later.
  g_object_set_data_full(G_OBJECT(widget), kMenuKey, g_strdup(menu_item_key(item).c_str()), g_free);
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.kind == MenuItem::Kind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_items(item.items, context, accel));
    // A submenu's own item takes neither a shortcut nor the activate handler; those belong to the
    // items inside.
    return widget;
  }
  if (std::string gtk = gtk_accelerator(item.accelerator); !gtk.empty()) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(gtk.c_str(), &key, &mods);
    gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    // A letter has two cases and needs no second key. For "/" both conversions give the same
    // value, so "Shift+/" is registered for "?" as well on a layout that types it there. The
    // second accelerator lacks the visible flag, so the label shows only the first.
    const bool letter = gdk_keyval_to_upper(key) != gdk_keyval_to_lower(key);
    if ((mods & GDK_SHIFT_MASK) && !letter)
      if (guint shifted = shifted_keyval(key)) gtk_widget_add_accelerator(widget, "activate", accel, shifted, mods, {});
  }
  using Activation = std::pair<std::string, MenuContext*>;
  // The handler gets its own copy of the id, as the MenuItem need not outlive this call. GLib
  // deletes the pair when the handler is disconnected, at the latest with the widget.
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_item_activate), new Activation(item.id, context),
      [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
  return widget;
}

// Holds a separator back until an item follows it. Separator, A, separator, separator, B,
// separator becomes A, separator, B: the first finds any still false, the middle two set the same
// flag, and the last is never appended.
GtkWidget* build_items(const std::vector<MenuItem>& items, MenuContext* context, GtkAccelGroup* accel) {
  GtkWidget* menu = gtk_menu_new();
  bool pending_separator = false, any = false;
  for (const auto& item : items) {
    // Left out before the separator flag is touched, so separators on both sides of an unsupported
    // role still merge into one.
    if (item.id.starts_with("std:") && !role_supported(item.id.substr(4))) continue;
    if (item.kind == MenuItem::Kind::separator) {
      pending_separator = any;
      continue;
    }
    if (pending_separator) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    pending_separator = false;
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(item, context, accel));
    any = true;
  }
  return menu;
}

}  // namespace

namespace {

// Changes labels in place, through all submenus. An item whose key is not in titles keeps its
// text, and separators built here carry no key.
void retitle(GtkWidget* shell, const std::map<std::string, std::string>& titles) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = children; child != nullptr; child = child->next) {
    auto* widget = GTK_WIDGET(child->data);
    if (!GTK_IS_MENU_ITEM(widget)) continue;
    if (const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kMenuKey))) {
      auto it = titles.find(key);
      if (it != titles.end()) gtk_menu_item_set_label(GTK_MENU_ITEM(widget), it->second.c_str());
    }
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) retitle(submenu, titles);
  }
  // Frees the list alone; the widgets belong to the menu.
  g_list_free(children);
}

}  // namespace

// Needs the bar that set_window_menu stored on the window. Only labels change, so shortcuts and
// handlers stay as they were built.
Status set_window_menu_titles(const std::string& label, const std::map<std::string, std::string>& titles) {
  auto* app = current_app();
  if (!app) return fail("the application is not running");
  auto* entry = app->find(label);
  if (!entry) return fail("window not found: " + label);
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(entry->window), kMenuBar));
  if (!bar) return fail("window has no menu bar: " + label);
  retitle(bar, titles);
  return ok();
}

Status set_window_menu(const std::string& label, const Menu& menu,
                       std::function<void(const std::string& id)> on_activate) {
  auto* app = current_app();
  if (!app) return fail("the application is not running");
  auto* entry = app->find(label);
  if (!entry) return fail("window not found: " + label);
  // Kept for the life of the window: activations reach it from GTK.
  auto* context = new MenuContext{label, std::move(on_activate)};
  g_object_set_data_full(
      G_OBJECT(entry->window), "zarp-menu-context", context, +[](gpointer p) { delete static_cast<MenuContext*>(p); });
  GtkAccelGroup* accel = gtk_accel_group_new();
  // The window takes its own reference, which keeps the group alive for the build_item calls below
  // after ours is released.
  gtk_window_add_accel_group(entry->window, accel);
  g_object_unref(accel);

  GtkWidget* bar = gtk_menu_bar_new();
  g_object_set_data(G_OBJECT(entry->window), kMenuBar, bar);
  for (const auto& top : menu.top) {
    GtkWidget* item = build_item(top, context, accel);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  }
  // The window's content (the web view, with its window buttons if it has
  // them) moves into a box under the bar.
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(entry->window));
  if (!view) return fail("window has no content: " + label);
  // Removing the view drops the window's reference to it; this one keeps it alive until the box
  // holds it. The window takes a single child, so the view must leave before the box can enter.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(entry->window), view);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The bar keeps its natural height and the content takes the rest.
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(entry->window), box);
  g_object_unref(view);
  gtk_widget_show_all(box);
  // Taking the content out of the window dropped its keyboard focus.
  gtk_widget_grab_focus(GTK_WIDGET(entry->view));
  return ok();
}

}  // namespace zarp::shell
