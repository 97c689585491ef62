/*
 * Builds what the view draws of the cat at one moment: the shared cat frame gets a border of one
 * empty cell, and the outline layer is then computed from the bordered grid. The border has to
 * come first, because the outline can only mark cells inside the grid it is given.
 */
#include "floatbox/floatbox_cat.h"

#include "records/palette.h"
#include "shared/agent_cat_colors.h"

namespace zarp::native_island::floatbox {

namespace {

QStringList padded(const QStringList& rows) {
  // The first row sets the width and shorter rows are filled with dots, so a row of 11 cells
  // becomes 13.
  const qsizetype width = rows.isEmpty() ? 0 : rows.first().size();
  QStringList out;
  out << QString(width + 2, u'.');
  for (const auto& row : rows) out << u'.' + row.leftJustified(width, u'.') + u'.';
  out << QString(width + 2, u'.');
  return out;
}

}  // namespace

QStringList catOutline(const QStringList& grid) {
  QStringList out;
  for (qsizetype r = 0; r < grid.size(); ++r) {
    QString line(grid[r].size(), u'.');
    for (qsizetype c = 0; c < grid[r].size(); ++c) {
      bool near = false;
      for (qsizetype dr = -1; dr <= 1 && !near; ++dr)
        for (qsizetype dc = -1; dc <= 1 && !near; ++dc) {
          const qsizetype rr = r + dr, cc = c + dc;
          near = rr >= 0 && rr < grid.size() && cc >= 0 && cc < grid[rr].size() && grid[rr][cc] != u'.';
        }
      // The mark goes into a separate line, not into the grid, so it never counts as art for the
      // next cell.
      if (near) line[c] = u'o';
    }
    out << line;
  }
  return out;
}

FloatBoxCatFrame floatBoxCatFrame(AgentCatMood mood, bool animated, double seconds, bool english) {
  const auto frame = agent_cat_frame(mood, animated, seconds);
  FloatBoxCatFrame out;
  out.rows = padded(frame.rows);
  out.outline = catOutline(out.rows);
  static const IslandColors colors = colors_from_tone(builtin_tone());
  out.palette = agent_cat_palette(agent_cat_mood_color(mood, colors));
  out.dx = frame.dx;
  out.dy = frame.dy;
  out.label = mood == AgentCatMood::Working
                  ? (english ? QStringLiteral("The cat is thinking") : QStringLiteral("小猫在想"))
                  : (english ? QStringLiteral("Pixel cat") : QStringLiteral("像素小猫"));
  return out;
}

}  // namespace zarp::native_island::floatbox
