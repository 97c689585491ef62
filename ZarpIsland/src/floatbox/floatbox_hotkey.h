// The float box's shortcut: the stored pair (a layout-independent key code as
// the Mac names keys, and Carbon modifier bits, so stored values keep their
// meaning), the table from Qt's keys to those codes, and the recorder's
// rules: what the keys line shows while modifiers are held, when a key is
// refused, when Escape cancels.
#pragma once

#include <QString>
#include <Qt>

#include <functional>
#include <optional>
#include <string>

namespace zarp::native_island::floatbox {

inline constexpr int kDefaultHotKeyCode = 49;         // Space
inline constexpr int kDefaultHotKeyModifiers = 2560;  // Option + Shift
inline constexpr int kCarbonCommand = 0x100, kCarbonShift = 0x200, kCarbonOption = 0x800, kCarbonControl = 0x1000;

struct HotKey {
  int code = kDefaultHotKeyCode;
  int modifiers = kDefaultHotKeyModifiers;
  bool operator==(const HotKey&) const = default;
};

bool isValidHotKey(int code, int modifiers);
// The stored pair when "floatBoxHotKeyCode" holds a value and the pair is
// valid (a missing modifiers key reads 0); the default otherwise.
HotKey currentHotKey(const std::function<std::optional<std::string>(const std::string&)>& read);
// Carbon bits of Qt's modifiers: Shift, Control, Alt (Option), Meta (Super, as Command).
int carbonModifiers(Qt::KeyboardModifiers modifiers);
// "⌃⌥⇧⌘" in that order, as held.
QString modifierSymbols(int modifiers);
// The stored key code of a Qt key, or none for keys the table does not hold.
std::optional<int> keyCodeForQtKey(int qtKey);

// The recorder's state and one step per event.
struct ShortcutRecorder {
  QString held;
  std::optional<QString> problem;
  enum class Outcome { recording, chosen, cancelled };
  // A change of the held modifiers.
  void modifiersChanged(int modifiers);
  // A key press; `label` names a pair for the keys line.
  Outcome keyPressed(int qtKey, int modifiers, bool english, const std::function<QString(int, int)>& label,
                     HotKey* chosen);
};

}  // namespace zarp::native_island::floatbox
