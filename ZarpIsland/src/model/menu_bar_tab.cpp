/*
 * Builds the whole tray tab as one map that the view reads again after each change. Items, drag
 * and move state are asked of the bar every time; only the hovered item and whether the tab is on
 * screen are kept here. shown() and hidden() bracket the bar's work, starting and releasing it,
 * and the destructor goes through hidden() so that a started bar is released as well.
 */
#include "model/menu_bar_tab.h"

#include <QBuffer>

#include "model/island_model.h"
#include "panels/tray_items/island_menu_bar.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {
QString image_url(const QImage& image) {
  // A missing image gives an empty string instead of a data URL without content.
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
}  // namespace

MenuBarTab::MenuBarTab(IslandModel& model, IslandMenuBar& bar, QObject* parent)
    : QObject(parent), model_(model), bar_(bar) {
  connect(&model_, &IslandModel::changed, this, &MenuBarTab::changed);
  connect(&bar_, &IslandMenuBar::changed, this, [this] {
    emit changed();
    // The measured height belongs to the old set of items, so it is dropped before the island is
    // asked to resize. The resize is skipped unless tab 6 is open on screen.
    model_.forgetContentHeight();
    if (model_.sizeChanged && model_.isOpen() && model_.tab() == 6) model_.sizeChanged();
  });
}

double MenuBarTab::panelHeight() const {
  return menuBarPanelHeight(bar_.items(), model_.pref().number("width"), bar_.watcher() ? 0 : 1);
}

QVariantMap MenuBarTab::view() const {
  const bool en = model_.english();
  const double contentWidth = menuBarContentWidth(model_.pref().number("width"));
  const bool light = bar_.lightGlyphs();
  // Called once for each value of visible, so an item lands in exactly one of the two sections.
  auto section = [&](bool visible) {
    std::vector<const IslandMenuBarItem*> items;
    std::vector<double> widths;
    for (const IslandMenuBarItem& item : bar_.items())
      if (item.visible == visible) {
        // items and widths grow in step, because the rows hold indices that are used on both.
        items.push_back(&item);
        widths.push_back(menuBarTileWidth(item, contentWidth));
      }
    QVariantList rows;
    for (const auto& row : menuBarRows(widths, contentWidth, 4)) {
      QVariantList tiles;
      for (std::size_t i : row) {
        const IslandMenuBarItem& item = *items[i];
        const QString label = menuBarLabel(item);
        // No tile counts as hovered during a drag. For opacity the item being moved comes first
        // with 0.4, then the dragged one with 0.25, and the others stay at 1.0.
        tiles << QVariantMap{{"id", static_cast<int>(item.id)},
                             {"width", widths[i]},
                             {"label", label},
                             {"accessible", label.isEmpty() ? pick(en, "Menu bar icon", "菜单栏图标") : label},
                             {"image", image_url(item.image)},
                             {"hovered", hovered_ == item.id && !bar_.drag()},
                             {"opacity", bar_.moving() == item.id                      ? 0.4
                                         : bar_.drag() && bar_.drag()->item == item.id ? 0.25
                                                                                       : 1.0}};
      }
      rows << QVariant(tiles);
    }
    return QVariantMap{{"rows", rows}, {"count", static_cast<int>(items.size())}};
  };
  MenuBarStatusInput status;
  status.moving = bar_.moving().has_value();
  status.notice = bar_.notice();
  status.drag = bar_.drag();
  status.hovered = hovered_;
  // Without a watcher the card explains; the hint stays the click's.
  status.canMove = bar_.canMove();
  QVariantMap v;
  v["loaded"] = bar_.loaded();
  v["watcher"] = bar_.watcher();
  v["watcherCard"] = pick(en, "No tray service runs on this desktop session, so there are no icons to list",
                          "这个桌面会话没有运行托盘服务，列不出图标");
  v["orange"] = model_.orange();
  v["hiddenTitle"] = pick(en, "Hidden", "被挡住的");
  v["hiddenEmpty"] = pick(en, "Every menu bar icon is visible", "菜单栏里的图标都看得见");
  v["shownTitle"] = pick(en, "In the menu bar", "菜单栏里");
  v["hidden"] = section(false);
  v["shown"] = section(true);
  v["well"] = menuBarWellColor(light, model_.pref().flag("light"));
  // The overlay colours follow the glyphs, not the island's light setting: light glyphs get white
  // at about 16 and 60 percent, dark ones black at the same strengths.
  v["hoverFill"] = light ? QColor(255, 255, 255, 41) : QColor(0, 0, 0, 41);
  v["glyph"] = light ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 153);
  v["status"] = menuBarStatusText(bar_.items(), status, en);
  return v;
}

void MenuBarTab::shown() {
  // Makes repeated calls harmless: the bar is started once for each time the tab appears.
  if (onScreen_) return;
  onScreen_ = true;
  // A tile that went away with the tab may never have reported the pointer leaving.
  hovered_.reset();
  bar_.start();
}

void MenuBarTab::hidden() {
  if (!onScreen_) return;
  onScreen_ = false;
  bar_.release();
}

void MenuBarTab::hoverEnter(int id) {
  hovered_ = static_cast<std::uint32_t>(id);
  emit changed();
}

void MenuBarTab::hoverLeave(int id) {
  // Moving from tile 3 to tile 4 can deliver the enter of 4 before the leave of 3; the late leave
  // must not clear the hover of 4.
  if (hovered_ != static_cast<std::uint32_t>(id)) return;
  hovered_.reset();
  emit changed();
}

void MenuBarTab::click(int id) {
  // If no menu was opened, the island stays open.
  if (!bar_.openMenu(static_cast<std::uint32_t>(id))) return;
  // Closed once the click is over, so the closed body does not take the
  // same click as one that opens it.
  QMetaObject::invokeMethod(
      this, [this] { model_.collapseIsland(); }, Qt::QueuedConnection);
}

}  // namespace zarp::native_island
