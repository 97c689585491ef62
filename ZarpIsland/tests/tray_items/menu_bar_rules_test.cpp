// The menu-bar item manager's rules: the status-item filter and the owner
// matcher, labels, the drop geometry, the checks and corrections of a
// move, its notices, the glyph-tone vote, the panel's rows, heights and
// status line, the Super-drag gesture, and a whole move against a fake bar
// whose items land where a release puts them.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "panels/tray_items/menu_bar_rules.h"
#include "panels/tray_items/window_server.h"

using namespace zarp::native_island;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();

IslandMenuBarWindow window(std::uint32_t id, QRectF frame, bool onScreen = true, QString name = {}) {
  return IslandMenuBarWindow{id, kStatusWindowLevel, frame, onScreen, std::move(name), 100};
}
IslandMenuBarItem item(std::uint32_t id, double w = 22, double h = 22, bool visible = true) {
  IslandMenuBarItem i;
  i.id = id;
  i.frame = QRectF(0, 0, w, h);
  i.visible = visible;
  return i;
}
std::vector<std::uint32_t> ids(const std::vector<IslandMenuBarWindow>& list) {
  std::vector<std::uint32_t> out;
  for (const auto& w : list) out.push_back(w.id);
  return out;
}
QImage filled(QColor color, int alpha = 255) {
  QImage image(22, 22, QImage::Format_ARGB32);
  color.setAlpha(alpha);
  image.fill(color);
  return image;
}
}  // namespace

TEST(MenuBarRules, TheStatusItemFilterKeepsTheScreensTopRow) {
  // A screen from x 0 to 1000 with its top at y 0.
  struct Case {
    IslandMenuBarWindow w;
    bool kept;
  };
  IslandMenuBarWindow otherLayer = window(9, QRectF(100, 0, 20, 22));
  otherLayer.layer = 0;
  const Case cases[] = {
      {window(1, QRectF(100, 0, 20, 22)), true},
      {window(2, QRectF(100, 0.9, 20, 22)), true},
      {window(3, QRectF(100, 1.0, 20, 22)), false},
      {window(4, QRectF(100, 0, 20, 51)), false},
      {window(5, QRectF(100, 0, 0, 22)), false},
      {window(6, QRectF(0, 0, 1000, 22)), false},
      {window(7, QRectF(-399 - 10, 0, 20, 22)), true},   // middle 399 left of the edge
      {window(8, QRectF(-401 - 10, 0, 20, 22)), false},  // 401 left
      {otherLayer, false},
      {window(10, QRectF(100, 0, 20, 22), true, "DragPlaceholder-3"), false},
      {window(11, QRectF(995, 0, 20, 22)), false},  // middle past the right edge: another screen
  };
  for (const Case& c : cases)
    EXPECT_EQ(menuBarWindows({c.w}, 0, 0, 1000).size(), c.kept ? 1u : 0u) << "window " << c.w.id;
  // Kept ones come left to right.
  EXPECT_EQ(ids(menuBarWindows({window(1, QRectF(300, 0, 20, 22)), window(2, QRectF(100, 0, 20, 22))}, 0, 0, 1000)),
            (std::vector<std::uint32_t>{2, 1}));
}

TEST(MenuBarRules, TheMatcherPrefersRankThenWidthAndServesEachOnce) {
  const std::vector<QRectF> frames{QRectF(100, 0, 20, 22), QRectF(130, 0, 20, 22)};
  // Two overlap the first: the lower rank wins even though wider off.
  EXPECT_EQ(matchMenuBarItems(frames, {{QRectF(100, 0, 20, 22), 2}, {QRectF(104, 0, 12, 22), 0}}),
            (std::map<std::size_t, std::size_t>{{0, 1}}));
  // Equal ranks: the closer width.
  EXPECT_EQ(matchMenuBarItems(frames, {{QRectF(104, 0, 12, 22), 0}, {QRectF(101, 0, 19, 22), 0}}),
            (std::map<std::size_t, std::size_t>{{0, 1}}));
  // 7 of 20 wide qualifies, 6.9 does not.
  EXPECT_EQ(matchMenuBarItems({frames[0]}, {{QRectF(106.5, 0, 7, 22), 0}}).size(), 1u);
  EXPECT_EQ(matchMenuBarItems({frames[0]}, {{QRectF(106.5, 0, 6.9, 22), 0}}).size(), 0u);
  // One candidate over the border of two windows serves the first only.
  EXPECT_EQ(matchMenuBarItems({QRectF(100, 0, 20, 22), QRectF(120, 0, 20, 22)}, {{QRectF(105, 0, 30, 22), 0}}),
            (std::map<std::size_t, std::size_t>{{0, 0}}));
}

TEST(MenuBarRules, Labels) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Notes", "", "Notes"}, {"Notes", "Notes", "Notes"}, {"Notes", "Inbox", "Notes — Inbox"}, {"", "Wi-Fi", "Wi-Fi"},
      {"", "", ""},
  };
  for (const auto& [app, title, label] : cases) {
    IslandMenuBarItem i;
    i.app = QString::fromUtf8(app);
    i.title = QString::fromUtf8(title);
    EXPECT_EQ(menuBarLabel(i), QString::fromUtf8(label));
  }
}

TEST(MenuBarRules, DropTargetsAndCandidates) {
  const MenuBarFrames row{{1, QRectF(0, 0, 24, 24)}, {2, QRectF(28, 0, 24, 24)}, {3, QRectF(56, 0, 24, 24)}};
  EXPECT_EQ(menuBarDropTarget(row, QPointF(-5, 12)), (IslandMenuBarDrop{1, IslandMenuBarSide::left}));
  EXPECT_EQ(menuBarDropTarget(row, QPointF(30, 12)), (IslandMenuBarDrop{2, IslandMenuBarSide::left}));
  EXPECT_EQ(menuBarDropTarget(row, QPointF(90, 12)), (IslandMenuBarDrop{3, IslandMenuBarSide::right}));
  EXPECT_EQ(menuBarDropTarget({}, QPointF(0, 0)), std::nullopt);
  // Two rows: 5 above the lower row's top is at distance 0 from it; 7 above at 1.
  MenuBarFrames two = row;
  two.push_back({4, QRectF(0, 100, 24, 24)});
  EXPECT_EQ(menuBarDropTarget(two, QPointF(0, 95))->target, 4u);
  EXPECT_EQ(menuBarDropTarget(two, QPointF(0, 62 - 1))->target, 1u);  // 31 below the top row vs 32 above the lower
  // Middles 3.9 apart share a row; 4 apart do not.
  EXPECT_EQ(menuBarDropTarget({{1, QRectF(0, 0, 24, 24)}, {2, QRectF(28, 3.9, 24, 24)}}, QPointF(60, 12))->target, 2u);
  EXPECT_EQ(menuBarDropTarget({{1, QRectF(0, 0, 24, 24)}, {2, QRectF(28, 4, 24, 24)}}, QPointF(60, 10))->target, 1u);
  // Hidden items first, whatever their order in the items.
  const std::vector<IslandMenuBarItem> items{item(1), item(2, 22, 22, false), item(3)};
  const std::map<std::uint32_t, QRectF> drawn{{1, QRectF(0, 0, 1, 1)}, {2, QRectF(2, 0, 1, 1)}};
  const MenuBarFrames candidates = menuBarDropCandidates(items, drawn);
  ASSERT_EQ(candidates.size(), 2u);  // item 3 was never drawn
  EXPECT_EQ(candidates[0].first, 2u);
  EXPECT_EQ(candidates[1].first, 1u);
}

TEST(MenuBarRules, PlacementGapsAndCorrections) {
  const IslandMenuBarDrop right{2, IslandMenuBarSide::right}, left{2, IslandMenuBarSide::left};
  EXPECT_TRUE(menuBarIsPlaced({2, 1}, 1, right));
  EXPECT_FALSE(menuBarIsPlaced({1, 2}, 1, right));
  EXPECT_TRUE(menuBarIsPlaced({1, 2}, 1, left));
  EXPECT_FALSE(menuBarIsPlaced({1, 3}, 1, left));
  // Four icons 20 wide.
  const std::vector<std::pair<std::uint32_t, double>> first{{1, 20}, {2, 20}, {3, 20}, {4, 20}};
  EXPECT_EQ(menuBarWidthGap(first, 1, left), 0.0);
  EXPECT_EQ(menuBarWidthGap(first, 1, right), 40.0);
  const std::vector<std::pair<std::uint32_t, double>> fourth{{3, 20}, {2, 20}, {4, 20}, {1, 20}};
  EXPECT_EQ(menuBarWidthGap(fourth, 1, right), -20.0);
  EXPECT_EQ(menuBarWidthGap(fourth, 1, left), -60.0);
  EXPECT_EQ(menuBarWidthGap(first, 9, left), std::nullopt);
  // Neighbours at 480 and 520 around a drop at 500.
  const std::map<std::uint32_t, QRectF> at{{7, QRectF(470, 0, 20, 22)}, {8, QRectF(510, 0, 20, 22)}};
  EXPECT_EQ(menuBarNarrowOffset({7, 1, 8}, at, 1, -inf, inf, 500), std::make_pair(-20.0, 20.0));
  EXPECT_EQ(menuBarNarrowOffset({7, 1}, at, 1, -inf, 30, 500), std::make_pair(-inf, 20.0));
  EXPECT_EQ(menuBarNarrowOffset({7, 8}, at, 1, -3, 3, 500), std::make_pair(-3.0, 3.0));  // icon missing
  // A disjoint interval replaces the old one.
  EXPECT_EQ(menuBarNarrowOffset({7, 1, 8}, at, 1, 50, 60, 500), std::make_pair(-20.0, 20.0));
  // Neighbours out of order give an inverted interval: the previous bounds stay.
  const std::map<std::uint32_t, QRectF> swapped{{7, QRectF(510, 0, 20, 22)}, {8, QRectF(470, 0, 20, 22)}};
  EXPECT_EQ(menuBarNarrowOffset({7, 1, 8}, swapped, 1, -5, 5, 500), std::make_pair(-5.0, 5.0));
  EXPECT_EQ(menuBarNarrowOffset({7, 1, 8}, swapped, 1, -inf, inf, 500), std::make_pair(-inf, inf));
  // Corrections: bounded steps while the interval is open, its middle once closed.
  EXPECT_EQ(menuBarNextShift(0, 40, -inf, inf), 40.0);
  EXPECT_EQ(menuBarNextShift(0, 40, -inf, 20), 18.0);
  EXPECT_EQ(menuBarNextShift(0, -40, -10, inf), -8.0);
  EXPECT_EQ(menuBarNextShift(7, 40, -20, 20), 0.0);
}

TEST(MenuBarRules, CrossedItemsAndNotices) {
  const std::vector<IslandMenuBarWindow> before{window(1, {}, true), window(2, {}, true), window(3, {}, false),
                                                window(9, {}, true)};
  const std::vector<IslandMenuBarWindow> after{window(1, {}, false), window(2, {}, false), window(3, {}, true),
                                               window(9, {}, false), window(5, {}, false)};
  const MenuBarCrossed crossed = menuBarCrossedItems(before, after, 9);
  EXPECT_EQ(crossed.newlyHidden, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(crossed.newlyShown, (std::vector<std::uint32_t>{3}));
  struct Case {
    MenuBarMoveResult r;
    const char* zh;
    const char* en;
  };
  const Case cases[] = {
      {{false, false, false, {}, {}},
       "桌面没让它放在那里，换个位置试试",
       "The desktop didn't place it there; try another spot"},
      {{true, true, true, {"A"}, {}},
       "菜单栏放不下，它还在被挡住的里",
       "Not enough room in the menu bar; it is still hidden"},
      {{true, false, false, {"A", "B"}, {}},
       "菜单栏放不下，「A」、「B」被挤到了被挡住的里",
       "Not enough room; 2 icon(s) moved to Hidden"},
      {{true, false, false, {"", ""}, {}},
       "菜单栏放不下，有图标被挤到了被挡住的里",
       "Not enough room; 2 icon(s) moved to Hidden"},
      {{true, false, false, {}, {"C"}},
       "它腾出了位置，「C」从被挡住的里露了出来",
       "It freed up room; 1 hidden icon(s) moved into the menu bar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menuBarMoveNotice(c.r, false), QString::fromUtf8(c.zh));
    EXPECT_EQ(menuBarMoveNotice(c.r, true), QString::fromUtf8(c.en));
  }
  EXPECT_EQ(menuBarMoveNotice({true, false, false, {}, {}}, true), std::nullopt);
}

TEST(MenuBarRules, TheGlyphVote) {
  EXPECT_EQ(lightGlyphVote({filled(Qt::white)}), true);
  EXPECT_EQ(lightGlyphVote({filled(Qt::black)}), false);
  EXPECT_EQ(lightGlyphVote({filled(Qt::white, 0)}), std::nullopt);
  EXPECT_EQ(lightGlyphVote({filled(Qt::white, 128)}), std::nullopt);  // alpha must exceed 128
  EXPECT_EQ(lightGlyphVote({}), std::nullopt);
  EXPECT_EQ(lightGlyphVote({filled(Qt::white), filled(Qt::black)}), true);  // a tie is light
  EXPECT_EQ(lightGlyphVote({filled(Qt::white), filled(Qt::black), filled(Qt::black)}), false);
  // Half-transparent white over nothing is still white once un-premultiplied.
  EXPECT_EQ(lightGlyphVote({filled(Qt::white, 200)}), true);
  // One opaque pixel in the thumbnail does not vote: a dot in a wide picture.
  QImage dot(160, 80, QImage::Format_ARGB32);
  dot.fill(Qt::transparent);
  dot.setPixelColor(5, 5, Qt::black);
  EXPECT_EQ(lightGlyphVote({dot}), std::nullopt);
}

TEST(MenuBarRules, RowsAndHeights) {
  EXPECT_EQ(menuBarContentWidth(400), 324.0);
  EXPECT_EQ(menuBarTileWidth(item(1, 30, 0)), 24.0);
  EXPECT_NEAR(menuBarTileWidth(item(1, 30, 22)), 24 * 30 / 22.0, 1e-9);
  EXPECT_EQ(menuBarTileWidth(item(1, 10, 22)), 24.0);
  EXPECT_EQ(menuBarTileWidth(item(1, 1000, 22), 324), 324.0);
  EXPECT_EQ(menuBarRows({}, 100, 4), (std::vector<std::vector<std::size_t>>{}));
  EXPECT_EQ(menuBarRows({48, 48, 48}, 100, 4), (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
  EXPECT_EQ(menuBarRows({48, 200, 10}, 100, 4), (std::vector<std::vector<std::size_t>>{{0}, {1}, {2}}));
  EXPECT_EQ(menuBarSectionHeight({}, 324), 59.0);
  // 14 tiles of 24 in 324: 12 fit a row (12 × 24 + 11 × 4 = 332 > 324: 11), so 2 rows.
  std::vector<IslandMenuBarItem> many;
  for (std::uint32_t i = 0; i < 14; ++i) many.push_back(item(i));
  EXPECT_EQ(menuBarSectionHeight(many, 324), 24 * 2 + 4 + 35.0);
  // Panel: hidden section (always counted), cards, the shown section when any.
  EXPECT_EQ(menuBarPanelHeight({}, 400, 0), 59 + 10 + 16.0);
  EXPECT_EQ(menuBarPanelHeight({}, 400, 2), 59 + 76 + 10 + 16.0);
  EXPECT_EQ(menuBarPanelHeight({item(1)}, 400, 0), 59 + 10 + 59 + 10 + 16.0);
  EXPECT_EQ(menuBarPanelHeight({item(1, 22, 22, false)}, 400, 1), 59 + 38 + 10 + 16.0);
  EXPECT_EQ(menuBarWellColor(true, true), QColor(0x1C, 0x1C, 0x1E));
  EXPECT_EQ(menuBarWellColor(false, false), QColor(0xE8, 0xE8, 0xED));
  EXPECT_EQ(menuBarWellColor(true, false).alpha(), 15);
  EXPECT_EQ(menuBarWellColor(false, true).alpha(), 13);
}

TEST(MenuBarRules, TheStatusLine) {
  IslandMenuBarItem named = item(1);
  named.app = "Notes";
  const std::vector<IslandMenuBarItem> items{named, item(2), item(3, 22, 22, false)};
  auto status = [&](MenuBarStatusInput in) { return menuBarStatusText(items, in, true).toStdString(); };
  MenuBarStatusInput in;
  EXPECT_EQ(status(in), "Click to open its menu; Super-drag to rearrange");
  in.canMove = false;
  EXPECT_EQ(status(in), "Click to open its menu");
  in.accessibility = false;
  in.canMove = true;
  EXPECT_EQ(status(in), "After allowing Accessibility, click an icon to open its menu");
  in.hovered = 1;
  EXPECT_EQ(status(in), "Notes");
  in.hovered = 2;
  EXPECT_EQ(status(in), "This icon");
  // A drag: a shown icon over a hidden target, else the release hint.
  in.drag = IslandMenuBarDrag{1, {}, {}, IslandMenuBarDrop{3, IslandMenuBarSide::left}};
  EXPECT_EQ(status(in), "Hiding it frees room; the nearest hidden icon may move into the menu bar");
  in.drag->drop = IslandMenuBarDrop{2, IslandMenuBarSide::left};
  EXPECT_EQ(status(in), "Release to place it here; drop it in “In the menu bar” to unhide it");
  in.drag->item = 42;  // no longer listed
  in.drag->drop = IslandMenuBarDrop{3, IslandMenuBarSide::left};
  EXPECT_EQ(status(in), "Release to place it here; drop it in “In the menu bar” to unhide it");
  in.notice = QString("Done");
  EXPECT_EQ(status(in), "Done");
  in.moving = true;
  EXPECT_EQ(status(in), "Moving in the menu bar…");
  EXPECT_EQ(menuBarStatusText(items, {}, false).toStdString(), "点一下打开它的菜单，按住 Super 拖动调整位置");
}

TEST(MenuBarRules, TheCommandDragGesture) {
  MenuBarMouseState state{true, 6, false, {{1, QRectF(0, 0, 24, 24)}, {2, QRectF(28, 0, 24, 24)}}, std::nullopt};
  // Taken only open, on tab 6, with ⌘, outside a move, over an icon.
  EXPECT_EQ(menuBarPanelMouse(state, 1, false, {10, 10}).result, 2);
  EXPECT_EQ(menuBarPanelMouse(state, 1, true, {100, 10}).result, 2);
  MenuBarMouseState moving = state;
  moving.moving = true;
  EXPECT_EQ(menuBarPanelMouse(moving, 1, true, {10, 10}).result, 2);
  const MenuBarMouseOutcome grabbed = menuBarPanelMouse(state, 1, true, {10, 10});
  ASSERT_EQ(grabbed.result, 1);
  state.drag = grabbed.drag;
  // Moved 3 points: no drop; a release then moves nothing.
  const MenuBarMouseOutcome near = menuBarPanelMouse(state, 6, true, {13, 10});
  EXPECT_EQ(near.drag->drop, std::nullopt);
  state.drag = near.drag;
  const MenuBarMouseOutcome released = menuBarPanelMouse(state, 2, true, {13, 10});
  EXPECT_EQ(released.result, 1);
  EXPECT_EQ(released.drag, std::nullopt);
  EXPECT_EQ(released.move, std::nullopt);
  // Dragged past the other icon: a drop beside it, and a move on release.
  state.drag = grabbed.drag;
  const MenuBarMouseOutcome far = menuBarPanelMouse(state, 6, true, {70, 10});
  EXPECT_EQ(far.drag->drop, (IslandMenuBarDrop{2, IslandMenuBarSide::right}));
  EXPECT_EQ(far.drag->offset, QPointF(60, 0));
  state.drag = far.drag;
  const MenuBarMouseOutcome dropped = menuBarPanelMouse(state, 2, true, {70, 10});
  ASSERT_TRUE(dropped.move);
  EXPECT_EQ(dropped.move->first, 1u);
  // Without a drag, drags and releases are the island's.
  state.drag.reset();
  EXPECT_EQ(menuBarPanelMouse(state, 6, true, {70, 10}).result, 2);
  EXPECT_EQ(menuBarPanelMouse(state, 2, true, {70, 10}).result, 2);
  EXPECT_EQ(menuBarPanelMouse(state, 3, true, {70, 10}).result, 2);
}

namespace {
// A bar of 20-wide icons from x 0; the last `hidden` ones are off screen.
// A press picks an icon up, a release drops it into the gap nearest to x
// (plus the bar's own `skew`, which the move must learn).
class FakeBar final : public MenuBarWindowServer {
 public:
  std::vector<std::uint32_t> order;
  std::size_t shown = 100;
  double skew = 0;
  std::optional<std::uint32_t> held;
  int presses = 0;
  QPointF cursor{5, 5};
  std::optional<QPointF> warped;

  bool available() const override { return true; }
  std::vector<IslandMenuBarWindow> readWindows() override {
    std::vector<IslandMenuBarWindow> out;
    double x = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (held == order[i]) continue;
      out.push_back(window(order[i], QRectF(x, 0, 20, 22), i < shown));
      x += 20;
    }
    if (held) out.push_back(window(*held, QRectF(0, 0, 20, 22), false, "DragPlaceholder"));
    return out;
  }
  std::optional<QPointF> pointer() override { return cursor; }
  void warpPointer(QPointF to) override { warped = to; }
  bool press(std::uint32_t id, std::int32_t) override {
    ++presses;
    held = id;
    return true;
  }
  void release(QPointF at, std::uint32_t, std::int32_t) override {
    if (!held) return;
    const std::uint32_t id = *held;
    held.reset();
    order.erase(std::find(order.begin(), order.end(), id));
    const long gap = std::clamp(std::lround((at.x() + skew) / 20), 0L, static_cast<long>(order.size()));
    order.insert(order.begin() + gap, id);
  }
  void pause(int) override {}
};
}  // namespace

TEST(MenuBarMove, AnAlreadyPlacedItemPostsNothing) {
  FakeBar bar;
  bar.order = {1, 2, 3};
  const MenuBarMoveRun run = performMenuBarMove(bar, 2, {1, IslandMenuBarSide::right}, {}, {0, 0, 1000}, 0);
  EXPECT_TRUE(run.result.placed);
  EXPECT_EQ(bar.presses, 0);
  EXPECT_EQ(bar.warped, QPointF(5, 5));  // the pointer goes back where it was
}

TEST(MenuBarMove, ASkewedBarIsLearnedWithinFourAttempts) {
  FakeBar bar;
  bar.order = {1, 2, 3, 4, 5};
  bar.skew = 25;  // every release lands a gap and a bit to the right
  const MenuBarMoveRun run = performMenuBarMove(bar, 5, {2, IslandMenuBarSide::right}, {}, {0, 0, 1000}, 0);
  EXPECT_TRUE(run.result.placed);
  EXPECT_GT(run.attempts, 1);
  EXPECT_LE(run.attempts, 4);
  EXPECT_EQ(bar.order, (std::vector<std::uint32_t>{1, 2, 5, 3, 4}));
}

TEST(MenuBarMove, MovingIntoTheHiddenPartNamesWhoCameOut) {
  FakeBar bar;
  bar.order = {1, 2, 3, 4};
  bar.shown = 3;  // 4 is hidden
  const std::map<std::uint32_t, QString> labels{{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
  const MenuBarMoveRun run = performMenuBarMove(bar, 1, {4, IslandMenuBarSide::right}, labels, {0, 0, 1000}, 0);
  EXPECT_TRUE(run.result.placed);
  EXPECT_TRUE(run.targetHidden);
  EXPECT_EQ(bar.order, (std::vector<std::uint32_t>{2, 3, 4, 1}));
  EXPECT_EQ(run.result.newlyShown, (std::vector<QString>{"D"}));
  // It took the last place, which the bar cannot show, while D came out.
  EXPECT_TRUE(run.result.itemHidden && run.result.targetShown);
  EXPECT_EQ(menuBarMoveNotice(run.result, false), QString::fromUtf8("菜单栏放不下，它还在被挡住的里"));
}

TEST(MenuBarMove, AnUnavailableServerMovesNothing) {
  UnavailableWindowServer none;
  const MenuBarMoveRun run = performMenuBarMove(none, 1, {2, IslandMenuBarSide::left}, {}, {0, 0, 1000}, 0);
  EXPECT_FALSE(run.result.placed);
  EXPECT_EQ(run.attempts, 0);
}
