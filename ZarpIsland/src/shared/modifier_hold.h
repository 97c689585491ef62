// Control held alone for a while shows the tab number badges; any other
// key or modifier change hides them. Fed with every key press and release
// of the open island; `shown` follows.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace zarp::native_island {

inline constexpr int kShortcutBadgeHoldMs = 350;

class ModifierHold : public QObject {
  Q_OBJECT
 public:
  explicit ModifierHold(QObject* parent = nullptr);
  // Whether the badges may show now (island open, panel focused).
  std::function<bool()> allowed = [] { return true; };
  // Called with the new state when it changes.
  std::function<void(bool)> changed;

  // A key event: the key (Qt::Key) and the modifiers held after it.
  void keyEvent(int key, Qt::KeyboardModifiers modifiers, bool press);
  void reset();
  bool shown() const { return shown_; }

 private:
  void set(bool shown);
  QTimer hold_;
  bool shown_ = false;
};

}  // namespace zarp::native_island
