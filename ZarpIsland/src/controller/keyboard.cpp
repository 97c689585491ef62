// Keys on the open island. The Command shortcuts of macOS take Control
// on this desktop (Control-1 .. Control-9, Control-comma); Control-Tab cycles.
#include <QtGlobal>

#include <QQuickItem>
#include <QQuickView>

#include "controller/island_controller.h"
#include "model/agents_view.h"

namespace zarp::native_island {

// Returns true when the key was used up here. The order decides who wins: agent requests, tab
// cycling, Control shortcuts, Escape, then the map's arrows.
bool IslandController::handleKey(int key, int modifiers, const QString& text) {
  auto& model = *model_;
  // Fed before the early return, so the held-modifier state stays right while the island is closed
  // or disabled.
  modifierHold_.keyEvent(key, Qt::KeyboardModifiers(modifiers), true);
  if (!model.isOpen() || !model.pref().flag("enabled")) return false;
  // Drops other modifier bits such as the keypad's, which would spoil the exact comparisons below.
  const int set = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

  // The oldest pending request takes its keys first on the agents tab.
  if (model.tab() == kAgentsTab && agentsView_) {
    const QQuickItem* focused = view_->activeFocusItem();
    const bool typing = focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
    if (agentsView_->handleRequestKey(key, set, text, typing)) return true;
    if (agentsView_->handleDoneKey(key, set, typing)) return true;
  }

  // Qt reports Shift-Tab as Key_Backtab, so cycling backwards needs its own key as well as the
  // Shift bit.
  if ((key == Qt::Key_Tab && set == Qt::ControlModifier) ||
      (key == Qt::Key_Backtab && set == (Qt::ControlModifier | Qt::ShiftModifier))) {
    // With fewer than two tabs there is nowhere to go, but the key is still used up.
    if (model.visibleTabs().size() < 2) return true;
    auto next = cycled_tab(model.shortcutTabOrder(), model.tab(), key == Qt::Key_Tab ? 1 : -1);
    if (!next) return true;
    model.tabShortcutUsed();
    model.selectTab(*next);
    return true;
  }

  if (set & Qt::ControlModifier) {
    bool number = false;
    const int n = text.toInt(&number);
    // The key code counts first; a key outside 1 to 9 falls back to its text, so the text "4"
    // gives 4 and text that is no number gives 0, which moves on to the comma test.
    const int digit = key >= Qt::Key_1 && key <= Qt::Key_9 ? key - Qt::Key_0 : (number ? n : 0);
    if (digit >= 1 && digit <= 9) {
      const auto order = model.shortcutTabOrder();
      // Control-1 picks order[0]. With five tabs, Control-7 picks nothing but is still used up.
      if (static_cast<int>(order.size()) >= digit) {
        model.tabShortcutUsed();
        model.selectTab(order[static_cast<std::size_t>(digit - 1)]);
      }
      return true;
    }
    if (key == Qt::Key_Comma) {
      openSettings();
      return true;
    }
  }

  // Each press leaves one level: the cat chat, the entered task, the help or swap state, and at
  // last the open island itself.
  if (key == Qt::Key_Escape) {
    if (model.tab() == 3 && model.catChatOpen()) model.setCatChatOpen(false);
    else if (model.entry()) model.leaveEntry();
    else if (model.help() || model.swapOpen()) model.closeSubStates();
    else model.collapseIsland();
    applyLayout();
    return true;
  }

  // Qt numbers the arrow keys in a row as Left, Up, Right, Down, so this range holds just those
  // four and the default case below is Down.
  if (model.tab() != 0 || key < Qt::Key_Left || key > Qt::Key_Down) return false;
  // The arrows walk the places on the map, or the entered task's steps.
  switch (key) {
    case Qt::Key_Left: model.mapArrow(-1, 0); break;
    case Qt::Key_Right: model.mapArrow(1, 0); break;
    case Qt::Key_Up: model.mapArrow(0, -1); break;
    default: model.mapArrow(0, 1); break;
  }
  return true;
}

}  // namespace zarp::native_island
