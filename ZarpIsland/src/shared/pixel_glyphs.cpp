/*
 * Supplies pixel icons as rows of characters. glyph_rows looks a picture up by name, while
 * hourglass_rows draws sand into a copy of the hourglass outline. The level is first rounded to a
 * cell total that whole groups can make up, then fill puts that many cells in the top chamber and
 * the rest of the 7 in the bottom one. The outline, the group lists and the totals must therefore
 * be changed together.
 */
#include "shared/pixel_glyphs.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "git/git_paths.h"

namespace zarp::native_island {

namespace {

const QStringList kHourglass{"#######", ".#...#.", ".#...#.", "..#.#..", "...#...",
                             "..#.#..", ".#...#.", ".#...#.", "#######"};

using Cells = std::vector<std::pair<int, int>>;  // (column, row)
// Each chamber's cells in filling order, in groups that fill as a whole.
const std::vector<Cells> kTopGroups{{{3, 3}}, {{2, 2}, {4, 2}}, {{3, 2}}, {{2, 1}, {4, 1}}, {{3, 1}}};
// Like the top list, this holds 7 cells in groups of 1, 2, 1, 2, 1. The mirrored pairs keep the
// sand symmetric about column 3.
const std::vector<Cells> kBottomGroups{{{3, 7}}, {{2, 7}, {4, 7}}, {{3, 6}}, {{2, 6}, {4, 6}}, {{3, 5}}};
// Running sums of the group sizes. 7 minus any of them is in the list too, so both chambers end on
// a whole group.
constexpr int kTotals[] = {0, 1, 3, 4, 6, 7};

// The tab glyphs of the keep-awake, menu-bar and calendar panels: a steaming
// mug, a screen with its menu bar, a ringed page of day cells.
const QStringList kCoffeeTab{"..#.#.#..", "..#.#.#..", ".........", "#######..", "#.....###",
                             "#.....#.#", "#.....###", "#.....#..", ".#####..."};
const QStringList kMenuBarTab{"#########", "##.#.#.##", "#########", ".........",
                              "#.......#", "#.#.#.#.#", "#.......#", "#########"};
const QStringList kCalendarTab{".#.....#.", "#########", "#########", "#.......#", "#.#.#.#.#",
                               "#.......#", "#.#.#.#.#", "#.......#", "#########"};

// Fills groups in order and stops before the first one that would pass `cells`, so a pair is never
// half drawn.
void fill(QStringList& rows, const std::vector<Cells>& groups, int cells) {
  int done = 0;
  for (const Cells& group : groups) {
    if (done + static_cast<int>(group.size()) > cells) break;
    for (auto [column, row] : group) rows[row][column] = u's';
    done += static_cast<int>(group.size());
  }
}

}  // namespace

QStringList glyph_rows(const QString& kind) {
  if (kind == "pause") return QStringList(7, QStringLiteral("##.##"));
  if (kind == "cup") return {".+..+..", "..+..+.", ".......", "######.", "######+", "######+", "######.", ".####.."};
  if (kind == "clock")
    return {"...###...", ".##...##.", ".#..#..#.", "#...#...#", "#...###.#",
            "#.......#", ".#.....#.", ".##...##.", "...###..."};
  if (kind == "tab-map") return {"##...##", "##...##", "..#.#..", "...#...", "..#.#..", "##...##", "##...##"};
  if (kind == "tab-focus") return kHourglass;
  if (kind == "tab-journal")
    return {"....##...", "...##.#..", "..##.##..", ".##.##.##", ".#.##.##.",
            "#.##.##..", "##..##...", "###.#....", "####....."};
  if (kind == "tab-coffee") return kCoffeeTab;
  if (kind == "tab-menubar") return kMenuBarTab;
  if (kind == "tab-calendar") return kCalendarTab;
  if (kind == "tab-git") return gitTabGlyph();
  if (kind == "tab-cat")
    return {"....#....", "...#.#...", "...#.#...", "..#..####", "##......#",
            "##.....#.", "##......#", "##.....#.", "##.####.."};
  if (kind == "check")
    return {"........#", ".......##", "......##.", "#....##..", "##..##...", ".####....", "..##.....", "........."};
  return {"#.....#..", "##...##..", "#######..", "#.###.#..", "###+###..", ".#####..#", ".#####.#.", ".######.."};
}

QStringList hourglass_rows(std::optional<double> level, bool grain) {
  QStringList rows = kHourglass;
  if (!level) return rows;
  // NaN counts as full: clamp would let it through, every comparison below would then fail, and
  // the glass would look empty.
  const double x = 7 * (std::isnan(*level) ? 1.0 : std::clamp(*level, 0.0, 1.0));
  int k = 0;
  for (int total : kTotals)
    if (std::abs(total - x) < std::abs(k - x)) k = total;  // the smaller total wins a tie
  // Level 0.5 gives x = 3.5, a tie between 3 and 4, so k is 3: three cells above and four below.
  fill(rows, kTopGroups, k);
  fill(rows, kBottomGroups, 7 - k);
  // The grain replaces the outline's single neck cell.
  if (grain && k > 0) rows[4][3] = u's';
  return rows;
}

}  // namespace zarp::native_island
