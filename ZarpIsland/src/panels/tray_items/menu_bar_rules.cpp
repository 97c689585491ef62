/*
 * Holds the tray panel's rules as functions of their arguments: which windows and tiles belong
 * together, where a drag would drop, how a move is steered and judged, and what the panel measures
 * and says. A drag passes through the mouse function, which asks the drop-target rule for a
 * neighbour and returns a move on release. For a move, the order check tells whether the item
 * landed, and the offset rules narrow an interval for the shift to try next. Layout goes from tile
 * widths to rows, then to section and panel heights. Nothing is kept between calls, so callers
 * carry the drag state and the interval themselves.
 */
#include "panels/tray_items/menu_bar_rules.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/language.h"

namespace zarp::native_island {

QString menuBarLabel(const IslandMenuBarItem& item) {
  if (item.app.isEmpty()) return item.title;
  if (item.title.isEmpty() || item.title == item.app) return item.app;
  return item.app + QString::fromUtf8(" — ") + item.title;
}

// The top may differ by less than 1 and the height may not exceed 50. Centres up to 400 left of
// the screen still count, while one at the right edge does not. The stable sort leaves windows
// with equal left edges in their given order.
std::vector<IslandMenuBarWindow> menuBarWindows(const std::vector<IslandMenuBarWindow>& windows, double top,
                                                double minX, double maxX) {
  std::vector<IslandMenuBarWindow> out;
  const double screenWidth = maxX - minX;
  for (const IslandMenuBarWindow& w : windows) {
    const QRectF& f = w.frame;
    if (w.layer != kStatusWindowLevel) continue;
    if (std::abs(f.top() - top) >= 1) continue;
    if (!(f.height() > 0 && f.height() <= 50)) continue;
    if (!(f.width() > 0 && f.width() < screenWidth)) continue;
    const double mid = f.center().x();
    if (!(mid >= minX - 400 && mid < maxX)) continue;
    if (w.name.startsWith("DragPlaceholder")) continue;
    out.push_back(w);
  }
  std::stable_sort(out.begin(), out.end(), [](const IslandMenuBarWindow& a, const IslandMenuBarWindow& b) {
    return a.frame.left() < b.frame.left();
  });
  return out;
}

std::map<std::size_t, std::size_t> matchMenuBarItems(const std::vector<QRectF>& frames,
                                                     const std::vector<IslandMenuBarCandidate>& candidates) {
  std::map<std::size_t, std::size_t> out;
  std::set<std::size_t> used;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const QRectF& frame = frames[i];
    std::optional<std::size_t> best;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (used.count(c)) continue;
      const QRectF& cf = candidates[c].frame;
      const double mid = cf.center().x();
      if (cf.width() < 0.35 * frame.width() || mid < frame.left() || mid > frame.right()) continue;
      if (!best) {
        best = c;
        continue;
      }
      const auto& b = candidates[*best];
      const double dc = std::abs(cf.width() - frame.width()), db = std::abs(b.frame.width() - frame.width());
      if (candidates[c].rank < b.rank || (candidates[c].rank == b.rank && dc < db)) best = c;
    }
    if (!best) continue;
    used.insert(*best);
    out[i] = *best;
  }
  return out;
}

// Hidden items come first, then visible ones, each group in its given order. An item whose tile
// has no recorded frame cannot be a target and is left out.
MenuBarFrames menuBarDropCandidates(const std::vector<IslandMenuBarItem>& items,
                                    const std::map<std::uint32_t, QRectF>& iconFrames) {
  MenuBarFrames out;
  for (bool visible : {false, true})
    for (const IslandMenuBarItem& item : items)
      if (item.visible == visible)
        if (auto it = iconFrames.find(item.id); it != iconFrames.end()) out.emplace_back(item.id, it->second);
  return out;
}

// Tiles are grouped into rows, the row nearest in height is chosen, and the first tile whose
// centre lies right of the point takes the drop on its left. With centres at 20 and 50, a point at
// 30 drops left of the second tile and one at 60 drops right of it. No candidates give no target.
std::optional<IslandMenuBarDrop> menuBarDropTarget(const MenuBarFrames& candidates, QPointF point) {
  std::vector<MenuBarFrames> rows;
  for (const auto& pair : candidates) {
    // Tiles share a row when their vertical centres differ by less than 4 from that of the row's
    // first tile.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const MenuBarFrames& r) {
      return std::abs(r.front().second.center().y() - pair.second.center().y()) < 4;
    });
    if (row == rows.end()) rows.push_back({pair});
    else row->push_back(pair);
  }
  if (rows.empty()) return std::nullopt;
  // Zero inside the row and up to 6 above or below it. On equal distances the earlier row stays
  // chosen, because the comparison is strict.
  auto distance = [&](const MenuBarFrames& row) {
    double top = row.front().second.top(), bottom = row.front().second.bottom();
    for (const auto& [id, r] : row) top = std::min(top, r.top()), bottom = std::max(bottom, r.bottom());
    if (point.y() < top - 6) return top - 6 - point.y();
    if (point.y() > bottom + 6) return point.y() - bottom - 6;
    return 0.0;
  };
  const MenuBarFrames* nearest = &rows.front();
  for (const MenuBarFrames& row : rows)
    if (distance(row) < distance(*nearest)) nearest = &row;
  MenuBarFrames row = *nearest;
  // The candidates arrive hidden first, not by position, and the search below needs them from left
  // to right.
  std::stable_sort(row.begin(), row.end(),
                   [](const auto& a, const auto& b) { return a.second.left() < b.second.left(); });
  for (const auto& [id, r] : row)
    if (r.center().x() > point.x()) return IslandMenuBarDrop{id, IslandMenuBarSide::left};
  return IslandMenuBarDrop{row.back().first, IslandMenuBarSide::right};
}

namespace {
std::optional<std::size_t> position_of(const std::vector<std::uint32_t>& order, std::uint32_t id) {
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return std::nullopt;
  return static_cast<std::size_t>(it - order.begin());
}
}  // namespace

// Placed means directly beside the target on the asked side; one icon in between already fails, as
// does an item or target missing from the order.
bool menuBarIsPlaced(const std::vector<std::uint32_t>& order, std::uint32_t item, const IslandMenuBarDrop& drop) {
  const auto i = position_of(order, item), j = position_of(order, drop.target);
  if (!i || !j) return false;
  return drop.side == IslandMenuBarSide::right ? *j + 1 == *i : *j == *i + 1;
}

// The signed distance for the item, summed from the widths it has to pass: positive to the right,
// negative to the left. With widths 10, 20, 30 and 40, moving the first to the left of the fourth
// gives 20 + 30 = 50, and moving the fourth to the right of the first gives -50. An item already
// in place gives 0.
std::optional<double> menuBarWidthGap(const std::vector<std::pair<std::uint32_t, double>>& widths, std::uint32_t item,
                                      const IslandMenuBarDrop& drop) {
  std::vector<std::uint32_t> order;
  for (const auto& [id, w] : widths) order.push_back(id);
  const auto i = position_of(order, item), j = position_of(order, drop.target);
  if (!i || !j) return std::nullopt;
  const long d = drop.side == IslandMenuBarSide::right ? static_cast<long>(*j) + 1 : static_cast<long>(*j) - 1;
  const long at = static_cast<long>(*i);
  double sum = 0;
  if (at < d)
    for (long k = at + 1; k <= d && k < static_cast<long>(widths.size()); ++k) sum += widths[k].second;
  else
    for (long k = std::max(d, 0L); k <= at - 1; ++k) sum -= widths[k].second;
  return sum;
}

// The item dropped at x came to rest between two neighbours, so x minus the shift lies between
// their centres. With x at 500 and centres at 380 and 420, the shift is between 80 and 120; known
// bounds of 0 and 100 then narrow to 80 and 100. A neighbour that is absent or has no frame leaves
// its side unbounded.
std::pair<double, double> menuBarNarrowOffset(const std::vector<std::uint32_t>& order,
                                              const std::map<std::uint32_t, QRectF>& framesAtDrop, std::uint32_t item,
                                              double lower, double upper, double x) {
  const auto i = position_of(order, item);
  if (!i) return {lower, upper};
  constexpr double inf = std::numeric_limits<double>::infinity();
  auto mid = [&](std::optional<std::size_t> k, double none) {
    if (!k) return none;
    auto it = framesAtDrop.find(order[*k]);
    return it == framesAtDrop.end() ? none : it->second.center().x();
  };
  const double prevMid = mid(*i > 0 ? std::optional<std::size_t>(*i - 1) : std::nullopt, -inf);
  const double nextMid = mid(*i + 1 < order.size() ? std::optional<std::size_t>(*i + 1) : std::nullopt, inf);
  const double candidateLower = x - nextMid, candidateUpper = x - prevMid;
  // Neighbours out of order give no information: keep what is known.
  if (candidateLower > candidateUpper) return {lower, upper};
  const double newLower = std::max(lower, candidateLower), newUpper = std::min(upper, candidateUpper);
  // When the new interval does not meet the known one, the older bounds are given up for the
  // latest observation, since an empty interval would leave nothing to search.
  if (newLower > newUpper) return {candidateLower, candidateUpper};
  return {newLower, newUpper};
}

// Until both bounds are finite, the shift steps by the gap but stays 2 inside a known bound: shift
// 0, gap 50 and upper bound 40 give 38. With both known it halves the interval, so 80 and 100 give
// 90.
double menuBarNextShift(double shift, double gap, double lower, double upper) {
  if (!std::isfinite(lower) || !std::isfinite(upper)) return std::min(std::max(shift + gap, lower + 2), upper - 2);
  return (lower + upper) * 0.5;
}

// Compares visibility before and after by window id. The moved item is left out, and a window that
// was absent before counts in neither list.
MenuBarCrossed menuBarCrossedItems(const std::vector<IslandMenuBarWindow>& before,
                                   const std::vector<IslandMenuBarWindow>& after, std::uint32_t item) {
  std::set<std::uint32_t> hiddenBefore, shownBefore;
  for (const IslandMenuBarWindow& w : before) (w.onScreen ? shownBefore : hiddenBefore).insert(w.id);
  MenuBarCrossed out;
  for (const IslandMenuBarWindow& w : after) {
    if (w.id == item) continue;
    if (!w.onScreen && shownBefore.count(w.id)) out.newlyHidden.push_back(w.id);
    if (w.onScreen && hiddenBefore.count(w.id)) out.newlyShown.push_back(w.id);
  }
  return out;
}

QString menuBarJoinedNames(const std::vector<QString>& labels) {
  QStringList parts;
  for (const QString& label : labels)
    if (!label.isEmpty()) parts << QString::fromUtf8("「") + label + QString::fromUtf8("」");
  // With no usable label the sentence still needs a subject, so a general phrase stands in for the
  // names.
  return parts.isEmpty() ? QString::fromUtf8("有图标") : parts.join(QString::fromUtf8("、"));
}

// The first case that applies gives the text, so a failed placement hides the rest and icons
// pushed out are told before icons that came in. A placed move without such side effects gives no
// notice.
std::optional<QString> menuBarMoveNotice(const MenuBarMoveResult& r, bool english) {
  if (!r.placed)
    return pick(english, "The desktop didn't place it there; try another spot", "桌面没让它放在那里，换个位置试试");
  if (r.itemHidden && r.targetShown)
    return pick(english, "Not enough room in the menu bar; it is still hidden", "菜单栏放不下，它还在被挡住的里");
  if (!r.newlyHidden.empty())
    return english ? QStringLiteral("Not enough room; %1 icon(s) moved to Hidden").arg(r.newlyHidden.size())
                   : QString::fromUtf8("菜单栏放不下，") + menuBarJoinedNames(r.newlyHidden) +
                         QString::fromUtf8("被挤到了被挡住的里");
  if (!r.newlyShown.empty())
    return english
               ? QStringLiteral("It freed up room; %1 hidden icon(s) moved into the menu bar").arg(r.newlyShown.size())
               : QString::fromUtf8("它腾出了位置，") + menuBarJoinedNames(r.newlyShown) +
                     QString::fromUtf8("从被挡住的里露了出来");
  return std::nullopt;
}

// Each picture casts one vote by the mean brightness of its mostly opaque pixels, and a tie counts
// as light. Pictures with fewer than two such pixels do not vote; without votes there is no
// answer, so the caller can keep its earlier tone.
std::optional<bool> lightGlyphVote(const std::vector<QImage>& images) {
  int light = 0, dark = 0;
  for (const QImage& image : images) {
    if (image.isNull()) continue;
    QImage thumb(16, 8, QImage::Format_RGBA8888_Premultiplied);
    thumb.fill(Qt::transparent);
    {
      QPainter painter(&thumb);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(0, 0, 16, 8), image);
    }
    int count = 0;
    double sum = 0;
    for (int y = 0; y < 8; ++y) {
      const uchar* px = thumb.constScanLine(y);
      for (int x = 0; x < 16; ++x, px += 4) {
        const int alpha = px[3];
        if (alpha <= 128) continue;
        ++count;
        // The colours are premultiplied, so dividing by alpha both undoes that and scales to 0 to
        // 1: a white pixel at alpha 200 is stored as 200 and still gives 1.
        sum += (0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2]) / alpha;
      }
    }
    if (count < 2) continue;
    (sum / count > 0.5 ? light : dark) += 1;
  }
  if (light == 0 && dark == 0) return std::nullopt;
  return light >= dark;
}

double menuBarContentWidth(double width) { return width - 2 * 32 - 12; }

double menuBarTileWidth(const IslandMenuBarItem& item, double maxWidth) {
  // A frame without height has no aspect to divide by, so it gets a square tile.
  if (item.frame.height() <= 0) return std::min(kMenuBarTileHeight, maxWidth);
  return std::min(std::max(kMenuBarTileHeight, kMenuBarTileHeight * item.frame.width() / item.frame.height()),
                  maxWidth);
}

// Fills each row from the left and breaks when the next tile would pass the limit. Widths 30, 30
// and 30 with limit 70 and spacing 4 give 64 for two tiles, and the third would make 98, so it
// starts a new row. A tile wider than the limit still gets a row of its own, because an empty row
// never breaks.
std::vector<std::vector<std::size_t>> menuBarRows(const std::vector<double>& widths, double maxWidth, double spacing) {
  std::vector<std::vector<std::size_t>> rows;
  std::vector<std::size_t> row;
  double rowWidth = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (!row.empty() && rowWidth + spacing + widths[i] > maxWidth) {
      rows.push_back(std::move(row));
      row = {i};
      rowWidth = widths[i];
    } else {
      rowWidth = row.empty() ? widths[i] : rowWidth + spacing + widths[i];
      row.push_back(i);
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

double menuBarSectionHeight(const std::vector<IslandMenuBarItem>& items, double contentWidth) {
  std::vector<double> widths;
  for (const IslandMenuBarItem& item : items) widths.push_back(menuBarTileWidth(item));
  // An empty section keeps the height of one row. The spacing of 4 passed here has to match the 4
  // between rows and the panel's actual layout.
  const double rows = std::max<double>(1, static_cast<double>(menuBarRows(widths, contentWidth, 4).size()));
  return kMenuBarTileHeight * rows + 4 * (rows - 1) + 35;
}

double menuBarPanelHeight(const std::vector<IslandMenuBarItem>& items, double width, int missingCards) {
  const double w = menuBarContentWidth(width);
  std::vector<IslandMenuBarItem> hidden, shown;
  for (const IslandMenuBarItem& item : items) (item.visible ? shown : hidden).push_back(item);
  // The hidden section is counted even when empty, while the visible one adds height only when it
  // has items.
  double height = menuBarSectionHeight(hidden, w) + 38.0 * missingCards + 10;
  if (!shown.empty()) height += menuBarSectionHeight(shown, w) + 10;
  return height + 16;
}

// The well is chosen for contrast with the glyphs: where glyph and island tones would clash it
// gets a solid opposite colour, otherwise a faint tint of 5 or 6 percent.
QColor menuBarWellColor(bool lightGlyphs, bool lightIsland) {
  if (lightGlyphs) return lightIsland ? QColor(0x1C, 0x1C, 0x1E) : QColor(255, 255, 255, qRound(0.06 * 255));
  return lightIsland ? QColor(0, 0, 0, qRound(0.05 * 255)) : QColor(0xE8, 0xE8, 0xED);
}

// Earlier cases hide later ones: a running move, then a notice, then the drag, then the hovered
// icon, then the general hint. A hovered number that matches no item falls through to the hint.
QString menuBarStatusText(const std::vector<IslandMenuBarItem>& items, const MenuBarStatusInput& in, bool english) {
  if (in.moving) return pick(english, "Moving in the menu bar…", "正在菜单栏里移动…");
  if (in.notice) return *in.notice;
  if (!in.drag) {
    if (in.hovered)
      for (const IslandMenuBarItem& item : items)
        if (item.id == *in.hovered) {
          const QString label = menuBarLabel(item);
          return label.isEmpty() ? pick(english, "This icon", "这个图标") : label;
        }
    if (in.accessibility && !in.canMove) return pick(english, "Click to open its menu", "点一下打开它的菜单");
    if (in.accessibility)
      return pick(english, "Click to open its menu; Super-drag to rearrange",
                  "点一下打开它的菜单，按住 Super 拖动调整位置");
    return pick(english, "After allowing Accessibility, click an icon to open its menu",
                "允许辅助功能后，点一下就能打开它的菜单");
  }
  // Three answers: visible, hidden or unknown. The test below treats an unknown target like a
  // hidden one but requires the dragged item to be known as visible.
  auto visibleOf = [&](std::uint32_t id) -> std::optional<bool> {
    for (const IslandMenuBarItem& item : items)
      if (item.id == id) return item.visible;
    return std::nullopt;
  };
  if (in.drag->drop && visibleOf(in.drag->item) == true && visibleOf(in.drag->drop->target) != true)
    return pick(english, "Hiding it frees room; the nearest hidden icon may move into the menu bar",
                "放进被挡住的会腾出位置，挨着分界的图标可能会露出来");
  return pick(english, "Release to place it here; drop it in “In the menu bar” to unhide it",
              "松开放到这里；拖到「菜单栏里」就不再被挡住");
}

// Works out the next drag state without changing the one passed in; the caller stores the returned
// drag and carries out the returned move. Type 1 starts a drag on a tile, type 6 updates it and
// type 2 ends it. An event that is not used returns the drag as it was and leaves the result at
// its default.
MenuBarMouseOutcome menuBarPanelMouse(const MenuBarMouseState& state, int type, bool command, QPointF location) {
  MenuBarMouseOutcome out;
  out.drag = state.drag;
  switch (type) {
    case 1:
      if (!state.open || state.tab != 6 || !command || state.moving) return out;
      for (const auto& [id, rect] : state.candidates)
        if (rect.contains(location)) {
          out.drag = IslandMenuBarDrag{id, location, QPointF(0, 0), std::nullopt};
          out.result = 1;
          return out;
        }
      return out;
    case 6: {
      if (!state.drag) return out;
      IslandMenuBarDrag next = *state.drag;
      next.offset = location - next.start;
      // Cleared on each update, so going back near the start withdraws a target found earlier.
      next.drop.reset();
      // Under 4 of travel there is no target: an offset of (3, 2) is about 3.6 and stays a press,
      // (3, 3) is about 4.2 and counts as a drag. The dragged tile is taken out of the candidates
      // so that it cannot become its own neighbour.
      if (std::hypot(next.offset.x(), next.offset.y()) >= 4) {
        MenuBarFrames others;
        for (const auto& pair : state.candidates)
          if (pair.first != next.item) others.push_back(pair);
        next.drop = menuBarDropTarget(others, location);
      }
      out.drag = next;
      out.result = 1;
      return out;
    }
    case 2:
      if (!state.drag) return out;
      // A release without a target ends the drag and asks for no move.
      if (state.drag->drop) out.move = std::make_pair(state.drag->item, *state.drag->drop);
      out.drag.reset();
      out.result = 1;
      return out;
    default: return out;
  }
}

}  // namespace zarp::native_island
