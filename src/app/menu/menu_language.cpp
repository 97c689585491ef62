/*
 * Translates a finished English menu and lists the titles the shell needs to relabel a menu bar
 * already shown. localized_menu changes only titles in a copy, so the result keeps the English
 * menu's shape and order. menu_titles relies on that: it walks both menus side by side, taking the
 * key from the English item and the title from the shown one.
 */
#include "zarp/app/menu/menu_language.h"

#include <string_view>
#include <unordered_map>

namespace zarp::menu {

namespace {

// Titles must match exactly, ellipsis included, so "Find" and "Find…" need separate entries. The
// views point at string literals, which last as long as the program.
const std::unordered_map<std::string_view, std::string_view>& chinese_titles() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
      {"Services", "服务"},
      {"Hide Others", "隐藏其他"},
      {"Show All", "全部显示"},
      {"Settings…", "设置…"},
      {"File", "文件"},
      {"New", "新建"},
      {"Capture Idea…", "捕获想法…"},
      {"Close Window", "关闭窗口"},
      {"Edit", "编辑"},
      {"Undo", "撤销"},
      {"Redo", "重做"},
      {"Cut", "剪切"},
      {"Copy", "拷贝"},
      {"Paste", "粘贴"},
      {"Paste and Match Style", "粘贴并匹配样式"},
      {"Select All", "全选"},
      {"Find", "查找"},
      {"Find…", "查找…"},
      {"Find Next", "查找下一个"},
      {"Find Previous", "查找上一个"},
      {"View", "显示"},
      {"Reload", "重新载入"},
      {"Force Reload", "强制重新载入"},
      {"Search…", "搜索…"},
      {"Toggle Sidebar", "切换侧边栏"},
      {"Toggle AI Chat", "切换 AI 对话"},
      {"Toggle Editor Sidebar", "切换编辑器侧边栏"},
      {"Actual Size", "实际大小"},
      {"Zoom In", "放大"},
      {"Zoom Out", "缩小"},
      {"Toggle Full Screen", "切换全屏"},
      {"Go", "前往"},
      {"Back", "后退"},
      {"Forward", "前进"},
      {"Calendar", "日历"},
      {"Ideas", "想法"},
      {"Task List", "任务列表"},
      {"Projects", "项目"},
      {"Daily Notes", "每日笔记"},
      {"Today", "今天"},
      {"Window", "窗口"},
      {"Minimize", "最小化"},
      {"Zoom", "缩放"},
      {"Bring All to Front", "全部置于顶层"},
      {"Help", "帮助"},
      {"Keyboard Shortcuts", "键盘快捷键"},
  };
  return table;
}

// With the product name X, "Hide X" matches here and keeps the name, while "Hide Others" falls
// through to the table. A title in neither, such as the product name itself, comes back unchanged.
std::string chinese_title(const std::string& title, const std::string& product) {
  // The product's own items name it.
  for (auto [en, zh] : {std::pair{"About ", "关于 "}, {"Hide ", "隐藏 "}, {"Quit ", "退出 "}})
    if (title == en + product) return zh + product;
  auto it = chinese_titles().find(title);
  return it == chinese_titles().end() ? title : std::string(it->second);
}

void localize(std::vector<shell::MenuItem>& items, const std::string& product) {
  for (auto& item : items) {
    item.title = chinese_title(item.title, product);
    localize(item.items, product);
  }
}

void collect(const std::vector<shell::MenuItem>& english, const std::vector<shell::MenuItem>& shown,
             std::map<std::string, std::string>& out) {
  // Items are paired by position, so an item added to just one menu would shift every later pair.
  // The shorter list ends the walk.
  for (std::size_t i = 0; i < english.size() && i < shown.size(); ++i) {
    if (english[i].kind == shell::MenuItem::Kind::separator) continue;
    // If two items share a key, the later title replaces the earlier one.
    out[shell::menu_item_key(english[i])] = shown[i].title;
    collect(english[i].items, shown[i].items, out);
  }
}

}  // namespace

shell::Menu localized_menu(const shell::Menu& english_menu, bool english, const std::string& product_name) {
  // The English original stays untouched, as menu_titles still needs it for the keys.
  shell::Menu menu = english_menu;
  if (!english) localize(menu.top, product_name);
  return menu;
}

std::map<std::string, std::string> menu_titles(const shell::Menu& english_menu, const shell::Menu& shown) {
  std::map<std::string, std::string> out;
  collect(english_menu.top, shown.top, out);
  return out;
}

}  // namespace zarp::menu
