/*
 * Checks the application menu: its order and titles, command identifiers, accelerators, what an
 * activation does, and the Chinese titles. Tests of the menu's contents start from finished(),
 * which passes standard_menu() through build_app_menu(), and read the tree with titles() or
 * collect_commands(). Activation is tried twice, as the plain mapping from an id to an action and
 * through handle_menu_activation() on a FakeApp that records the effects. Items are addressed by
 * position, so adding or moving one shifts the indexes used here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "fake_app.h"
#include "zarp/app/menu/app_menu.h"
#include "zarp/app/menu/menu_language.h"
#include "zarp/app/menu/paste_and_match_style.h"

namespace zarp::menu {
namespace {

// Lists direct children; a submenu appears as its title, and its own items need another call.
// Separators become "-" so that their places are compared too.
std::vector<std::string> titles(const MenuItem& submenu) {
  std::vector<std::string> out;
  for (const auto& i : submenu.items) out.push_back(i.kind == MenuItem::Kind::separator ? "-" : i.title);
  return out;
}

// Visits an item before its children and cuts the four characters of the prefix: "cmd:go-daily"
// gives "go-daily". An id with another prefix is passed over, but its children are still visited.
void collect_commands(const MenuItem& item, std::vector<std::string>& out) {
  if (item.id.starts_with("cmd:")) out.push_back(item.id.substr(4));
  for (const auto& child : item.items) collect_commands(child, out);
}

Menu finished() {
  Menu menu = standard_menu("Zarp Calendar");
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
  // failed build the test goes on with the menu as it is.
  EXPECT_TRUE(build_app_menu(menu).ok());
  return menu;
}

TEST(AppMenu, TopLevelOrderAndTheApplicationMenu) {
  Menu menu = finished();
  std::vector<std::string> top;
  for (const auto& m : menu.top) top.push_back(m.title);
  EXPECT_EQ(top, (std::vector<std::string>{"Zarp Calendar", "File", "Edit", "View", "Go", "Window", "Help"}));
  EXPECT_EQ(titles(menu.top[0]),
            (std::vector<std::string>{"About Zarp Calendar", "-", "Settings…", "-", "Services", "-",
                                      "Hide Zarp Calendar", "Hide Others", "Show All", "-", "Quit Zarp Calendar"}));
}

TEST(AppMenu, FileViewEditWindowHelpAndGo) {
  Menu menu = finished();
  EXPECT_EQ(titles(menu.top[1]), (std::vector<std::string>{"New", "Capture Idea…", "-", "Close Window"}));
  EXPECT_EQ(titles(menu.top[3]),
            (std::vector<std::string>{"Reload", "Force Reload", "-", "Search…", "Toggle Sidebar", "Toggle AI Chat",
                                      "Toggle Editor Sidebar", "-", "Actual Size", "Zoom In", "Zoom Out", "-",
                                      "Toggle Full Screen"}));
  // Of Edit, just the last entry is pinned: Find must close the menu, whatever stands before it.
  EXPECT_EQ(titles(menu.top[2]).back(), "Find");
  EXPECT_EQ(titles(menu.top[2].items.back()), (std::vector<std::string>{"Find…", "Find Next", "Find Previous"}));
  EXPECT_EQ(titles(menu.top[5]), (std::vector<std::string>{"Minimize", "Zoom", "-", "Bring All to Front"}));
  EXPECT_EQ(titles(menu.top[6]), std::vector<std::string>{"Keyboard Shortcuts"});
  EXPECT_EQ(titles(menu.top[4]), (std::vector<std::string>{"Back", "Forward", "-", "Calendar", "Ideas", "Task List",
                                                           "Projects", "Daily Notes", "-", "Today"}));
}

TEST(AppMenu, CommandsAndShortcuts) {
  Menu menu = finished();
  std::vector<std::string> commands;
  for (const auto& m : menu.top) collect_commands(m, commands);
  const std::set<std::string> expected{"settings",
                                       "new",
                                       "capture",
                                       "search",
                                       "toggle-sidebar",
                                       "toggle-ai",
                                       "toggle-editor-sidebar",
                                       "zoom-reset",
                                       "zoom-in",
                                       "zoom-out",
                                       "find",
                                       "find-next",
                                       "find-previous",
                                       "back",
                                       "forward",
                                       "go-calendar",
                                       "go-inbox",
                                       "go-tasks",
                                       "go-projects",
                                       "go-daily",
                                       "today",
                                       "keyboard-shortcuts"};
  // The count catches a command that occurs twice, which the comparison of sets would hide: 22
  // found must match 22 distinct names.
  EXPECT_EQ(commands.size(), 22u);
  EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()), expected);
  // These two items carry a command but no shortcut, which shows as an empty accelerator.
  EXPECT_EQ(menu.top[1].items[1].accelerator, "");  // Capture Idea…
  EXPECT_EQ(menu.top[6].items[0].accelerator, "");  // Keyboard Shortcuts
  EXPECT_EQ(menu.top[3].items[1].accelerator, "CmdOrCtrl+Shift+R");
  EXPECT_EQ(menu.top[4].items[0].accelerator, "CmdOrCtrl+[");
}

TEST(AppMenu, AcceleratorSyntax) {
  for (const char* good : {"CmdOrCtrl+Comma", "CmdOrCtrl+Shift+G", "CmdOrCtrl+Digit0", "CmdOrCtrl+[", "Alt+K"})
    EXPECT_TRUE(valid_accelerator(good)) << good;
  // Refused are an empty text, a missing key, a modifier alone, an unknown key, an unknown
  // modifier, and a plus sign as the key.
  for (const char* bad : {"", "CmdOrCtrl+", "Shift", "CmdOrCtrl+Foo", "Hyper+K", "CmdOrCtrl++"})
    EXPECT_FALSE(valid_accelerator(bad)) << bad;
  // A malformed accelerator does not stop the item from being made; it just has no shortcut.
  EXPECT_EQ(app_menu_item("x", "X", "Nonsense+Key").accelerator, "");
}

TEST(AppMenu, ActivationReloadsOrSendsTheCommandName) {
  // The edge cases are the last three rows: "cmd:" still counts as a command, with an empty name,
  // while "cmd" without the colon and "std:quit" give no action.
  struct Case {
    const char* id;
    MenuAction::Kind kind;
    const char* command;
  } cases[] = {{"reload", MenuAction::Kind::reload, ""},
               {"force-reload", MenuAction::Kind::force_reload, ""},
               {"cmd:search", MenuAction::Kind::emit_command, "search"},
               {"cmd:", MenuAction::Kind::emit_command, ""},
               {"cmd", MenuAction::Kind::none, ""},
               {"std:quit", MenuAction::Kind::none, ""}};
  for (const auto& c : cases) {
    MenuAction a = on_app_menu_event(c.id);
    EXPECT_EQ(a.kind, c.kind) << c.id;
    EXPECT_EQ(a.command, c.command) << c.id;
  }
}

TEST(AppMenu, ActivationsReachOnlyMain) {
  testing::FakeApp app;
  handle_menu_activation(app, "cmd:search");
  handle_menu_activation(app, "reload");
  handle_menu_activation(app, "force-reload");
  handle_menu_activation(app, "std:quit");
  auto emitted = app.emitted_copy();
  // Four activations leave one event: the two reloads show up as window operations instead, and
  // "std:quit" leaves no trace in either list.
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].label, "main");
  EXPECT_EQ(emitted[0].event, "menu-command");
  EXPECT_EQ(emitted[0].payload, shell::Json("search"));
  EXPECT_EQ(app.window_ops, (std::vector<std::string>{"reload main", "force-reload main"}));
}

// Every title of the finished menu, in Chinese, reads in Chinese (the
// product's name aside), the shape and the identifiers unchanged; the
// shell's keys give each shown item its new title.
TEST(AppMenu, TheWholeMenuFollowsTheFrontEndsLanguage) {
  Menu english = finished();
  // Added before the translation, so the walk below covers this item's title too. The callback can
  // be empty because the test activates nothing.
  add_paste_and_match_style(english, [](const std::string&) {});
  // The false asks for Chinese; the last check of this test passes true and gets the English
  // titles back.
  const Menu chinese = localized_menu(english, false, "Zarp Calendar");
  std::vector<std::string> top;
  for (const auto& m : chinese.top) top.push_back(m.title);
  EXPECT_EQ(top, (std::vector<std::string>{"Zarp Calendar", "文件", "编辑", "显示", "前往", "窗口", "帮助"}));
  EXPECT_EQ(titles(chinese.top[0]),
            (std::vector<std::string>{"关于 Zarp Calendar", "-", "设置…", "-", "服务", "-", "隐藏 Zarp Calendar",
                                      "隐藏其他", "全部显示", "-", "退出 Zarp Calendar"}));
  std::vector<std::string> english_left;
  // Goes through both trees in step. It is a std::function because the lambda has to call itself
  // by name.
  std::function<void(const MenuItem&, const MenuItem&)> walk = [&](const MenuItem& en, const MenuItem& zh) {
    EXPECT_EQ(en.id, zh.id);
    // Fatal, so that the loop below cannot index past a shorter list. It leaves just this call of
    // walk; the siblings are still compared.
    ASSERT_EQ(en.items.size(), zh.items.size());
    // Separators and the product's name may be equal in both menus. Another equal title was left
    // untranslated, and collecting them lets one failure name them all.
    if (en.kind != MenuItem::Kind::separator && en.title != "Zarp Calendar" && en.title == zh.title)
      english_left.push_back(en.title);
    for (std::size_t i = 0; i < en.items.size(); ++i) walk(en.items[i], zh.items[i]);
  };
  ASSERT_EQ(english.top.size(), chinese.top.size());
  for (std::size_t i = 0; i < english.top.size(); ++i) walk(english.top[i], chinese.top[i]);
  EXPECT_EQ(english_left, std::vector<std::string>{});

  // The lookups show the keys: a submenu goes by "submenu:" and its English title, another item by
  // its id. The value comes from the second menu, so keys stay the same in either language.
  const auto keyed = menu_titles(english, chinese);
  EXPECT_EQ(keyed.at("submenu:Edit"), "编辑");
  EXPECT_EQ(keyed.at("cmd:settings"), "设置…");
  EXPECT_EQ(keyed.at("std:paste"), "粘贴");
  EXPECT_EQ(keyed.at("submenu:Find"), "查找");
  EXPECT_EQ(menu_titles(english, localized_menu(english, true, "Zarp Calendar")).at("submenu:Edit"), "Edit");
}

}  // namespace
}  // namespace zarp::menu
