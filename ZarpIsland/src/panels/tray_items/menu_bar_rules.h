// The menu-bar item manager's rules, free of any desktop: the items and the
// window records they come from, the status-item filter and the matcher of
// owner records, the display label, the drop geometry and the checks of a
// move, the notices, the glyph-tone vote, and the panel's rows, heights,
// colours and status line. Pure; any thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zarp::native_island {

struct IslandMenuBarItem {
  std::uint32_t id = 0;  // the identity of the item
  QRectF frame;          // only its width and height matter to the panel
  bool visible = true;   // false for the items the bar keeps hidden
  QImage image;          // its picture; null when none
  qint64 imageKey = 0;   // the picture's identity (compared instead of its pixels)
  QString app;
  std::int32_t pid = 0;
  QString title;
  bool operator==(const IslandMenuBarItem& o) const {
    return id == o.id && frame == o.frame && visible == o.visible && imageKey == o.imageKey && app == o.app &&
           pid == o.pid && title == o.title;
  }
};
// "App", "App — Title", or the title alone without an application.
QString menuBarLabel(const IslandMenuBarItem& item);

// One entry of a window server's list.
struct IslandMenuBarWindow {
  std::uint32_t id = 0;
  int layer = 0;
  QRectF frame;
  bool onScreen = false;
  QString name;
  std::int32_t owner = 0;
  bool operator==(const IslandMenuBarWindow&) const = default;
};
// The status-window level of the window server.
inline constexpr int kStatusWindowLevel = 25;
// The status items along the top edge `top` of the screen [minX, maxX),
// left to right.
std::vector<IslandMenuBarWindow> menuBarWindows(const std::vector<IslandMenuBarWindow>& windows, double top,
                                                double minX, double maxX);

// An owner record offered to the matcher; a lower rank is preferred.
struct IslandMenuBarCandidate {
  QRectF frame;
  int rank = 0;
  bool operator==(const IslandMenuBarCandidate&) const = default;
};
// Window index → candidate index: each candidate serves one window, frames
// served in order.
std::map<std::size_t, std::size_t> matchMenuBarItems(const std::vector<QRectF>& frames,
                                                     const std::vector<IslandMenuBarCandidate>& candidates);

// --- drops and moves -------------------------------------------------------
enum class IslandMenuBarSide { left, right };
struct IslandMenuBarDrop {
  std::uint32_t target = 0;
  IslandMenuBarSide side = IslandMenuBarSide::left;
  bool operator==(const IslandMenuBarDrop&) const = default;
};
struct IslandMenuBarDrag {
  std::uint32_t item = 0;
  QPointF start;
  QPointF offset;
  std::optional<IslandMenuBarDrop> drop;
  bool operator==(const IslandMenuBarDrag&) const = default;
};
using MenuBarFrames = std::vector<std::pair<std::uint32_t, QRectF>>;
// Hidden items first, then shown ones, each in item order; items without
// a drawn rectangle are left out.
MenuBarFrames menuBarDropCandidates(const std::vector<IslandMenuBarItem>& items,
                                    const std::map<std::uint32_t, QRectF>& iconFrames);
std::optional<IslandMenuBarDrop> menuBarDropTarget(const MenuBarFrames& candidates, QPointF point);

// The moved item sits on the drop's side of its target.
bool menuBarIsPlaced(const std::vector<std::uint32_t>& order, std::uint32_t item, const IslandMenuBarDrop& drop);
// The signed width the item still has to travel; none when either is missing.
std::optional<double> menuBarWidthGap(const std::vector<std::pair<std::uint32_t, double>>& widths, std::uint32_t item,
                                      const IslandMenuBarDrop& drop);
// Narrows the interval of corrections after an attempt dropped at `x`. An
// inverted candidate interval (its neighbours' middles out of order) keeps
// the previous bounds, so the interval always stays valid.
std::pair<double, double> menuBarNarrowOffset(const std::vector<std::uint32_t>& order,
                                              const std::map<std::uint32_t, QRectF>& framesAtDrop, std::uint32_t item,
                                              double lower, double upper, double x);
struct MenuBarCrossed {
  std::vector<std::uint32_t> newlyHidden, newlyShown;
};
MenuBarCrossed menuBarCrossedItems(const std::vector<IslandMenuBarWindow>& before,
                                   const std::vector<IslandMenuBarWindow>& after, std::uint32_t item);
// 「A」、「B」, or 有图标 when no label remains.
QString menuBarJoinedNames(const std::vector<QString>& labels);
// The notice of a finished move, or none.
struct MenuBarMoveResult {
  bool placed = false;
  bool itemHidden = false, targetShown = false;
  std::vector<QString> newlyHidden, newlyShown;  // labels
};
std::optional<QString> menuBarMoveNotice(const MenuBarMoveResult& result, bool english);
// The next correction of a move from the gap and the interval.
double menuBarNextShift(double shift, double gap, double lower, double upper);

// The light (true) or dark (false) glyph vote over the pictures; none when
// no picture has two opaque pixels in its 16 × 8 thumbnail.
std::optional<bool> lightGlyphVote(const std::vector<QImage>& images);

// --- the panel ---------------------------------------------------------------
inline constexpr double kMenuBarTileHeight = 24;
// The content width of an island `width` wide.
double menuBarContentWidth(double width);
// 24 high with the item's aspect ratio, never narrower than high; capped at
// `maxWidth` when given.
double menuBarTileWidth(const IslandMenuBarItem& item, double maxWidth = std::numeric_limits<double>::infinity());
std::vector<std::vector<std::size_t>> menuBarRows(const std::vector<double>& widths, double maxWidth, double spacing);
double menuBarSectionHeight(const std::vector<IslandMenuBarItem>& items, double contentWidth);
// `missingCards`: the permission cards shown above the sections.
double menuBarPanelHeight(const std::vector<IslandMenuBarItem>& items, double width, int missingCards);
QColor menuBarWellColor(bool lightGlyphs, bool lightIsland);

struct MenuBarStatusInput {
  bool moving = false;
  std::optional<QString> notice;
  std::optional<IslandMenuBarDrag> drag;
  std::optional<std::uint32_t> hovered;
  bool accessibility = true;
  // The window server moves items: the hint offers the ⌘-drag.
  bool canMove = true;
};
QString menuBarStatusText(const std::vector<IslandMenuBarItem>& items, const MenuBarStatusInput& in, bool english);

// The ⌘-drag gesture over the panel's icons: 1 taken, 2 left to the island.
struct MenuBarMouseState {
  bool open = false;
  int tab = 0;
  bool moving = false;
  MenuBarFrames candidates;
  std::optional<IslandMenuBarDrag> drag;
};
struct MenuBarMouseOutcome {
  int result = 2;
  std::optional<IslandMenuBarDrag> drag;                            // the drag afterwards
  std::optional<std::pair<std::uint32_t, IslandMenuBarDrop>> move;  // a release with a drop
};
MenuBarMouseOutcome menuBarPanelMouse(const MenuBarMouseState& state, int type, bool command, QPointF location);

}  // namespace zarp::native_island
