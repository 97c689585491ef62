// Small operations that the model, the controller and the views share: the
// task hash and accent, hot-key labels and validity, tab cycling, the compact
// layout lists and the compact bar's metrics and hit test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/preferences.h"
#include "records/snapshot.h"

namespace zarp::native_island {

// 7, then hash × 31 + each UTF-16 unit, modulo 2^32.
std::uint32_t stable_hash(std::string_view utf8);

// The steps of a task, or the one starter step when it has none.
std::vector<std::string> task_steps_or_starter(const IslandTask& task, bool english);

// Carbon modifier bits of the hot-key preference.
inline constexpr std::int64_t kHotKeyCommand = 0x100, kHotKeyShift = 0x200, kHotKeyOption = 0x800,
                              kHotKeyControl = 0x1000;
bool is_valid_hot_key(std::int64_t code, std::int64_t modifiers);
// "Alt+Space", "Ctrl+Super+V": the key with its modifiers as this desktop names them.
std::string hot_key_label(std::int64_t code, std::int64_t modifiers);

std::optional<int> cycled_tab(const std::vector<int>& order, int current, int step);

// Layout lists.
std::vector<std::string> split_layout_list(std::string_view text);
std::vector<std::string> parse_layout_list(std::string_view text, const std::vector<std::string>& allowed);
std::vector<std::string> move_archive_last(std::vector<std::string> names);
std::optional<int> tab_index_for_name(std::string_view name);
std::optional<std::string> tab_name_for_index(int tab);
const std::vector<std::string>& tab_names();

struct IslandLayout {
  std::vector<int> left, right;
  std::vector<std::string> extras, row;
  friend bool operator==(const IslandLayout&, const IslandLayout&) = default;
};
IslandLayout layout_from_preferences(const IslandPreferences& pref);

struct IslandCompactTabs {
  std::optional<int> glyph;
  std::vector<int> left, right;
  friend bool operator==(const IslandCompactTabs&, const IslandCompactTabs&) = default;
};
std::optional<IslandCompactTabs> group_compact_tabs(const std::vector<int>& visible, const std::vector<int>& left,
                                                    const std::vector<int>& right);
// The leading group followed by the trailing group: the tab-bar and shortcut order.
std::vector<int> split_tab_order(const std::vector<int>& visible, const std::vector<int>& left,
                                 const std::vector<int>& right);

// Compact bar metrics (points).
inline constexpr double kCompactMinWidth = 246;
inline constexpr double kCompactHeight = 30;
inline constexpr double kShadowBleed = 32;
double tab_glyph_width(int tab);
double icon_row_width(const std::vector<int>& tabs, double spacing);
double compact_width_for_tabs(const std::optional<IslandCompactTabs>& tabs, bool detailed, double extra);
std::optional<int> compact_tab_hit(std::optional<int> glyph, const std::vector<int>& left,
                                   const std::vector<int>& right, double x, double width, double notch, double extras);

// Expanded panel height by tab, before the visible-frame cut.
struct ExpandedHeightInput {
  int tab = 0;
  bool message = false;
  double contentHeight = 0;
  std::optional<int> contentHeightTab;
  bool catChatOpen = false, swap = false, help = false, timer = false;
  std::string phase;
  double gitPanelHeight = 344;     // the git board's own height (its tab only)
  double agentPanelHeight = 110;   // the agents tab's estimate (its tab only)
  double menuBarPanelHeight = 99;  // the menu-bar tab's content (its tab only)
};
double expanded_height(const ExpandedHeightInput& in);

// The time a spring needs to settle, and its overshoot ratio.
double spring_settle_time(double response, double damping);
double spring_overshoot(double damping);

}  // namespace zarp::native_island
