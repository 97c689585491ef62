// Global hot keys on X11: a key grab on the root window (XGrabKey through
// xcb) for each registered key, with and without Caps Lock and Num Lock, and
// a native event filter that turns the grabbed presses into callbacks. The
// island's key preference uses the Carbon modifier bits and macOS key codes;
// they are mapped to X modifiers (Command → Super, Option → Alt) and keysyms.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zarp::native_island {

// The X keysym of a macOS virtual key code, when the key exists on a PC keyboard.
std::optional<unsigned long> keysym_for_key_code(int code);

class X11HotKey : public QAbstractNativeEventFilter {
 public:
  static constexpr int kIslandToggle = 1;
  static constexpr int kPopupEscape = 2;

  explicit X11HotKey(std::function<void(int id)> pressed);
  ~X11HotKey() override;

  // An X11 display is there to grab keys on.
  static bool available();
  // False when the key cannot be grabbed (another client holds it, no X11
  // display, or no such key).
  bool grab(int id, int keyCode, int carbonModifiers);
  void release(int id);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    unsigned char keycode;
    unsigned short modifiers;
  };
  std::function<void(int)> pressed_;
  std::map<int, Grab> grabs_;
};

}  // namespace zarp::native_island
