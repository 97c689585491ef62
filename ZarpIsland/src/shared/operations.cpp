/*
 * Calculations for the island's tabs, compact bar, hot keys, panel heights and springs; apart from
 * constant tables nothing is kept between calls. Layout preferences go from text to names, are
 * filtered against the known ones, and become tab indices in an IslandLayout. Grouping, ordering,
 * width and hit testing all take such index lists. Tab 4 stands apart: it has no name in the table
 * and is placed first as the glyph. The width and hit functions share the same margins and gaps,
 * so a change to one must be made in the other.
 */
#include "shared/operations.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "shared/texts.h"

namespace zarp::native_island {

// Hashes UTF-16 units, not bytes, and wraps at 32 bits. "A" gives 7 * 31 + 65 = 282. Changing the
// seed, factor or unit changes every result.
std::uint32_t stable_hash(std::string_view utf8) {
  std::uint32_t hash = 7;
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  for (QChar unit : text) hash = hash * 31u + unit.unicode();
  return hash;
}

std::vector<std::string> task_steps_or_starter(const IslandTask& task, bool english) {
  if (!task.steps.empty()) return task.steps;
  return {texts::kStarterStep.pick(english)};
}

bool is_valid_hot_key(std::int64_t code, std::int64_t modifiers) {
  // Bits outside 0x1b00 are refused, and at least one of 0x1900 is required. So 0x0200 alone
  // fails, while 0x0300 passes.
  return code >= 0 && code < 128 && modifiers >= 0 && (modifiers & ~0x1b00) == 0 && (modifiers & 0x1900) != 0;
}

std::string hot_key_label(std::int64_t code, std::int64_t modifiers) {
  static const std::map<std::int64_t, std::string> special = {
      {49, "Space"}, {36, "Return"}, {48, "Tab"}, {51, "Backspace"}, {53, "Escape"}, {123, "Left"}, {124, "Right"},
      {125, "Down"}, {126, "Up"},    {122, "F1"}, {120, "F2"},       {99, "F3"},     {118, "F4"},   {96, "F5"},
      {97, "F6"},    {98, "F7"},     {100, "F8"}, {101, "F9"},       {109, "F10"},   {103, "F11"},  {111, "F12"}};
  // Three runs of consecutive codes, 0 to 9, 11 to 35 and 37 to 47, plus 50. The position in each
  // array is the code, so an entry added or removed shifts all those after it. Code 10 is in
  // neither table and is labelled "#10".
  static const std::map<std::int64_t, std::string> characters = [] {
    std::map<std::int64_t, std::string> m;
    const char* first[] = {"A", "S", "D", "F", "H", "G", "Z", "X", "C", "V"};
    for (int i = 0; i < 10; ++i) m[i] = first[i];
    const char* second[] = {"B", "Q", "W", "E", "R", "Y", "T", "1", "2", "3", "4", "6", "5",
                            "=", "9", "7", "-", "8", "0", "]", "O", "U", "[", "I", "P"};
    for (int i = 0; i < 25; ++i) m[11 + i] = second[i];
    const char* third[] = {"L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", "."};
    for (int i = 0; i < 11; ++i) m[37 + i] = third[i];
    m[50] = "`";
    return m;
  }();
  // The keys as this desktop names them: the grab maps Control, Option,
  // Shift and Command to Ctrl, Alt, Shift and Super (controller/hot_key_x11.h).
  std::string label;
  if (modifiers & kHotKeyControl) label += "Ctrl+";
  if (modifiers & kHotKeyOption) label += "Alt+";
  if (modifiers & kHotKeyShift) label += "Shift+";
  if (modifiers & kHotKeyCommand) label += "Super+";
  if (auto it = special.find(code); it != special.end()) return label + it->second;
  if (auto it = characters.find(code); it != characters.end()) return label + it->second;
  return label + "#" + std::to_string(code);
}

std::optional<int> cycled_tab(const std::vector<int>& order, int current, int step) {
  if (order.empty()) return std::nullopt;
  auto it = std::find(order.begin(), order.end(), current);
  if (it == order.end()) return order.front();
  const auto n = static_cast<long>(order.size());
  // The remainder keeps the sign of a negative step, hence the correction below: from the first of
  // three tabs, step -1 gives -1, then 2.
  long index = ((it - order.begin()) + step) % n;
  if (index < 0) index += n;
  return order[static_cast<std::size_t>(index)];
}

// Runs of separators give no empty pieces. Tabs and carriage returns are not separators and stay
// in the piece.
std::vector<std::string> split_layout_list(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\n') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// Keeps the order of the text, dropping unknown names and repeats: "git,foo git map" becomes git,
// map when both are allowed.
std::vector<std::string> parse_layout_list(std::string_view text, const std::vector<std::string>& allowed) {
  std::vector<std::string> out;
  for (auto& piece : split_layout_list(text))
    if (std::find(allowed.begin(), allowed.end(), piece) != allowed.end() &&
        std::find(out.begin(), out.end(), piece) == out.end())
      out.push_back(std::move(piece));
  return out;
}

std::vector<std::string> move_archive_last(std::vector<std::string> names) {
  if (std::find(names.begin(), names.end(), "archive") == names.end()) return names;
  std::erase(names, std::string("archive"));
  names.push_back("archive");
  return names;
}

namespace {
// The order here is the order of tab_names(). Index 4 is missing, so no preference can place that
// tab.
const std::vector<std::pair<std::string, int>>& name_table() {
  static const std::vector<std::pair<std::string, int>> t = {
      {"map", 0}, {"focus", 1}, {"journal", 2}, {"cat", 3}, {"coffee", 5}, {"menubar", 6}, {"calendar", 7}, {"git", 8}};
  return t;
}

std::vector<int> indices(const std::vector<std::string>& names) {
  std::vector<int> out;
  for (const auto& n : names)
    if (auto i = tab_index_for_name(n)) out.push_back(*i);
  return out;
}

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
}  // namespace

std::optional<int> tab_index_for_name(std::string_view name) {
  for (const auto& [n, i] : name_table())
    if (n == name) return i;
  return std::nullopt;
}

std::optional<std::string> tab_name_for_index(int tab) {
  for (const auto& [n, i] : name_table())
    if (i == tab) return n;
  return std::nullopt;
}

const std::vector<std::string>& tab_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& [n, i] : name_table()) v.push_back(n);
    return v;
  }();
  return names;
}

IslandLayout layout_from_preferences(const IslandPreferences& pref) {
  IslandLayout layout;
  auto left = parse_layout_list(pref.text("layoutCompactLeft"), tab_names());
  // Cut before the right side is filtered, so a name dropped here can still appear there. With
  // left "map,focus,journal,git" and right "git,map", the left is 0, 1, 2 and the right is 8.
  if (left.size() > 3) left.resize(3);
  std::vector<std::string> right;
  for (auto& name : parse_layout_list(pref.text("layoutCompactRight"), tab_names()))
    if (std::find(left.begin(), left.end(), name) == left.end()) right.push_back(name);
  if (right.size() > 3) right.resize(3);
  layout.left = indices(left);
  layout.right = indices(right);
  layout.extras = parse_layout_list(pref.text("layoutCompactExtras"), {"attention", "usage", "count", "awake"});
  layout.row =
      move_archive_last(parse_layout_list(pref.text("layoutRowItems"), {"task", "mode", "app", "time", "archive"}));
  return layout;
}

std::optional<IslandCompactTabs> group_compact_tabs(const std::vector<int>& visible, const std::vector<int>& left,
                                                    const std::vector<int>& right) {
  // A single visible tab needs no icons to switch between; compact_width_for_tabs takes the empty
  // result as well.
  if (visible.size() < 2) return std::nullopt;
  IslandCompactTabs tabs;
  if (contains(visible, 4)) tabs.glyph = 4;
  for (int t : left)
    if (contains(visible, t)) tabs.left.push_back(t);
  for (int t : right)
    if (contains(visible, t)) tabs.right.push_back(t);
  return tabs;
}

// Visible {0, 1, 2, 4} with left {2} and right {0} gives 4, 2, 0, 1: the glyph, the left side, the
// right side, then whatever neither side lists.
std::vector<int> split_tab_order(const std::vector<int>& visible, const std::vector<int>& left,
                                 const std::vector<int>& right) {
  std::vector<int> order;
  if (contains(visible, 4)) order.push_back(4);
  for (int t : left)
    if (contains(visible, t)) order.push_back(t);
  for (int t : right)
    if (contains(visible, t)) order.push_back(t);
  for (int t : visible)
    if (t != 4 && !contains(left, t) && !contains(right, t)) order.push_back(t);
  return order;
}

// No symbol font on Linux: every tab glyph is drawn in a 14-point box, the
// agents' pixel cat is 11 cells of 2 points.
double tab_glyph_width(int tab) { return tab == 4 ? 22 : 14; }

double icon_row_width(const std::vector<int>& tabs, double spacing) {
  // Without this, size() - 1 would wrap to a huge unsigned number.
  if (tabs.empty()) return 0;
  double width = spacing * static_cast<double>(tabs.size() - 1);
  for (int t : tabs) width += tab_glyph_width(t);
  return width;
}

double compact_width_for_tabs(const std::optional<IslandCompactTabs>& tabs, bool detailed, double extra) {
  const double base = detailed ? 108 : 49;
  if (!tabs) return std::max(base, std::ceil(extra + 34.5 + (extra > 0 ? 4 : 0)));
  // 34.5 is the 12.5 margin plus the 22-wide glyph. With no extra, two 14-point tabs on the left
  // need 38.5 + 34 + 34 = 106.5, rounded up to 107; the wider side decides.
  double left = extra + 34.5 + 4;
  for (int t : tabs->left) left += 20 + tab_glyph_width(t);
  const double right = 12.5 + icon_row_width(tabs->right, 20) + 4;
  return std::max({base, std::ceil(left), std::ceil(right)});
}

std::optional<int> compact_tab_hit(std::optional<int> glyph, const std::vector<int>& left,
                                   const std::vector<int>& right, double x, double width, double notch, double extras) {
  if (x < 0 || x > width) return std::nullopt;
  const double wing = (width - notch) / 2;
  if (x < wing) {
    // f is the right edge of the last item passed. Each icon's area reaches 10 beyond both sides,
    // half the gap of 20, so neighbours meet without a dead strip. With no extras the glyph
    // answers below 44.5 and the first icon from 44.5 to 78.5.
    double f = extras + 12.5 + 22;
    if (x < f + 10) return glyph;
    for (int t : left) {
      const double w = tab_glyph_width(t);
      if (f + 20 - 10 <= x && x <= f + 20 + w + 10) return t;
      f += 20 + w;
    }
    return std::nullopt;
  }
  if (x > notch + wing) {
    for (std::size_t i = 0; i < right.size(); ++i) {
      // The right side is laid out from the outer edge inwards, so an icon's place depends on the
      // widths of those after it. The last one also takes the margin up to the edge.
      double after = 0;
      for (std::size_t j = i + 1; j < right.size(); ++j) after += tab_glyph_width(right[j]) + 20;
      const double w = tab_glyph_width(right[i]);
      const bool last = i + 1 == right.size();
      if (width - 12.5 - after - w - 10 <= x && (x <= width - 12.5 - after + 10 || (last && x <= width)))
        return right[i];
    }
  }
  return std::nullopt;
}

double expanded_height(const ExpandedHeightInput& in) {
  const double message = in.message ? 28 : 0;
  // A measured height wins over the fixed ones, but only if it was measured for this very tab; a
  // value left from another tab is ignored.
  if (in.tab != 8 && in.contentHeightTab == in.tab && in.contentHeight > 0) return in.contentHeight + 32;
  switch (in.tab) {
    case 8: return in.gitPanelHeight + 38 + 32 + message;
    case 0: return in.message ? 386 : 358;
    case 2: return 380;
    case 3: return in.catChatOpen ? 163 : 154;
    case 4: return in.agentPanelHeight + 38 + 10 + message;
    case 5: return 230 + 38 + 32 + message;
    case 6: return in.menuBarPanelHeight + 38 + 32 + message;
    default: break;
  }
  double base = 164;
  // The first state that holds decides: swap, help, timer, then the end phase. A timer with a
  // message gives 192 + 50 + 28 = 270.
  if (in.swap) base = 260;
  else if (in.help) base = 270;
  else if (in.timer) base = 192;
  else if (in.phase == "end") base = 214;
  return base + 32 + 18 + message;
}

// Time until the spring's envelope falls to a thousandth of its travel. The constant is the x that
// solves (1 + x)e^-x = 0.001 for critical damping, also used above it. Response 0.5 with damping
// 0.8 gives about 0.74. The lower limits keep the divisors from reaching zero.
double spring_settle_time(double response, double damping) {
  const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
  if (damping >= 1) return 9.233413476451586 / omega;
  const double z = std::max(damping, 0.05);
  return std::log(1000 / std::sqrt(1 - z * z)) / (z * omega);
}

// The first peak beyond the target as a fraction of the travel: damping 0.8 gives about 0.015, and
// from 1 upwards there is none.
double spring_overshoot(double damping) {
  if (damping >= 1) return 0;
  const double z = std::max(damping, 0.05);
  return std::exp(-std::numbers::pi * z / std::sqrt(1 - z * z));
}

}  // namespace zarp::native_island
