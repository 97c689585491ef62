/*
 * Checks where the Paste and Match Style item is inserted and what happens when its place cannot
 * be found. Each test builds a menu, runs the insertion with a sink that collects reports, and
 * compares items and reports.
 */
#include <gtest/gtest.h>

#include "zarp/app/menu/app_menu.h"
#include "zarp/app/menu/paste_and_match_style.h"

namespace zarp::menu {
namespace {

// The sink keeps a pointer to this object, so the object must stay in place while the sink is in
// use.
struct Reports {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

// Returns a reference into the menu, so it is fetched after the insertion; growing the item list
// could leave older references dangling.
const MenuItem& edit_of(const Menu& menu) {
  for (const auto& top : menu.top)
    if (top.title == "Edit") return top;
  throw std::logic_error("no Edit menu");
}

TEST(PasteAndMatchStyle, GoesRightAfterTheFirstPaste) {
  Menu menu = standard_menu("Zarp Calendar");
  ASSERT_TRUE(build_app_menu(menu).ok());
  Reports reports;
  add_paste_and_match_style(menu, reports.sink());
  const auto& items = edit_of(menu).items;
  // Undo, Redo, separator, Cut, Copy, Paste (5), then the new item.
  ASSERT_EQ(items[5].id, "std:paste");
  const MenuItem& added = items[6];
  EXPECT_EQ(added.title, "Paste and Match Style");
  EXPECT_EQ(added.id, "std:paste-as-plain-text");
  EXPECT_EQ(added.accelerator, "CmdOrCtrl+Alt+Shift+V");
  EXPECT_TRUE(valid_accelerator(added.accelerator));
  EXPECT_EQ(items[7].id, "std:select-all");
  EXPECT_TRUE(reports.lines.empty());
}

TEST(PasteAndMatchStyle, OnlyTheFirstPasteAndOnlyInEdit) {
  Menu menu;
  // A menu with a paste item stands before Edit, so a search that ignored the menu title would
  // insert here.
  menu.top.push_back(MenuItem::submenu("Tools", {MenuItem::standard("paste", "Paste")}));
  menu.top.push_back(
      MenuItem::submenu("Edit", {MenuItem::standard("copy", "Copy"), MenuItem::standard("paste", "Paste"),
                                 MenuItem::standard("paste", "Paste")}));
  Reports reports;
  add_paste_and_match_style(menu, reports.sink());
  ASSERT_EQ(menu.top[0].items.size(), 1u);
  const auto& items = menu.top[1].items;
  // Three items plus one: copy, the first paste, the new item at index 2, then the second paste at
  // index 3.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].title, "Paste and Match Style");
  EXPECT_EQ(items[3].id, "std:paste");
}

TEST(PasteAndMatchStyle, NoPasteItemIsQuietNoEditMenuIsReportedOnce) {
  Menu menu;
  menu.top.push_back(MenuItem::submenu("Edit", {MenuItem::standard("copy", "Copy")}));
  Reports reports;
  add_paste_and_match_style(menu, reports.sink());
  EXPECT_EQ(menu.top[0].items.size(), 1u);
  // An Edit menu without a paste item is accepted in silence; only a missing Edit menu gives a
  // report.
  EXPECT_TRUE(reports.lines.empty());

  Menu no_edit;
  no_edit.top.push_back(MenuItem::submenu("edit", {MenuItem::standard("paste", "Paste")}));  // exact title only
  add_paste_and_match_style(no_edit, reports.sink());
  EXPECT_EQ(reports.lines,
            (std::vector<std::string>{"app menu: Edit menu not found, Paste and Match Style not added"}));
  EXPECT_EQ(no_edit.top[0].items.size(), 1u);
}

}  // namespace
}  // namespace zarp::menu
