/*
 * Turns key codes and modifier bits into X key grabs, and grabbed presses back into ids. grab()
 * translates the pair, asks the server for the key and records what it got in grabs_;
 * nativeEventFilter() compares each key press with those records and calls the callback; release()
 * undoes the grab from the same record. An application object must exist before an X11HotKey is
 * built, or no filter is installed and no press is seen.
 */
#include "controller/hot_key_x11.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace zarp::native_island {

namespace {

// Null without an application object or when Qt runs on a platform other than X11; callers check
// for it.
xcb_connection_t* connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

Display* display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// The root of the first screen. Grabbing and releasing both use it, so an ungrab names the same
// window as its grab.
xcb_window_t root_window(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Bits outside these four are dropped. 0x300, for example, gives Super and Shift, 0x40 | 0x01 =
// 0x41.
unsigned short x_modifiers(int carbon) {
  unsigned short mask = 0;
  if (carbon & 0x100) mask |= XCB_MOD_MASK_4;  // Command: Super
  if (carbon & 0x200) mask |= XCB_MOD_MASK_SHIFT;
  if (carbon & 0x800) mask |= XCB_MOD_MASK_1;  // Option: Alt
  if (carbon & 0x1000) mask |= XCB_MOD_MASK_CONTROL;
  return mask;
}

// Caps Lock and Num Lock must not stop the key from working.
constexpr unsigned short kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

std::optional<unsigned long> keysym_for_key_code(int code) {
  static const std::map<int, unsigned long> table = [] {
    std::map<int, unsigned long> m;
    const char letters[] = "asdfhgzxcv";
    // Keysyms of Latin letters equal their ASCII codes, so the characters can be stored directly.
    for (int i = 0; i < 10; ++i) m[i] = static_cast<unsigned long>(letters[i]);
    const unsigned long second[] = {
        XK_b, XK_q, XK_w,           XK_e,     XK_r, XK_y, XK_t,     XK_1, XK_2, XK_3,
        XK_4, XK_6, XK_5,           XK_equal, XK_9, XK_7, XK_minus, XK_8, XK_0, XK_bracketright,
        XK_o, XK_u, XK_bracketleft, XK_i,     XK_p};
    // Position in the list decides the code: second[7], XK_1, belongs to code 18. This run covers
    // 11 to 35 and the next one 37 to 47, so an entry added or dropped shifts all that follow it.
    for (int i = 0; i < 25; ++i) m[11 + i] = second[i];
    const unsigned long third[] = {XK_l,     XK_j,     XK_apostrophe, XK_k, XK_semicolon, XK_backslash,
                                   XK_comma, XK_slash, XK_n,          XK_m, XK_period};
    for (int i = 0; i < 11; ++i) m[37 + i] = third[i];
    m[36] = XK_Return;
    m[48] = XK_Tab;
    m[49] = XK_space;
    m[50] = XK_grave;
    m[51] = XK_BackSpace;
    m[53] = XK_Escape;
    m[123] = XK_Left;
    m[124] = XK_Right;
    m[125] = XK_Down;
    m[126] = XK_Up;
    const std::pair<int, unsigned long> functions[] = {{122, XK_F1}, {120, XK_F2},  {99, XK_F3},   {118, XK_F4},
                                                       {96, XK_F5},  {97, XK_F6},   {98, XK_F7},   {100, XK_F8},
                                                       {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}};
    for (auto [c, s] : functions) m[c] = s;
    return m;
  }();
  auto it = table.find(code);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

bool X11HotKey::available() { return connection() != nullptr && display() != nullptr; }

X11HotKey::X11HotKey(std::function<void(int)> pressed) : pressed_(std::move(pressed)) {
  if (qApp) qApp->installNativeEventFilter(this);
}

X11HotKey::~X11HotKey() {
  // release() erases the entry it is given, so the iterator moves on before the call.
  for (auto it = grabs_.begin(); it != grabs_.end();) release((it++)->first);
  if (qApp) qApp->removeNativeEventFilter(this);
}

bool X11HotKey::grab(int id, int keyCode, int carbonModifiers) {
  // The id's old grab goes first, so a failed call leaves the id with no key at all.
  release(id);
  xcb_connection_t* c = connection();
  Display* d = display();
  auto keysym = keysym_for_key_code(keyCode);
  if (c == nullptr || d == nullptr || !keysym) return false;
  const auto keycode = static_cast<unsigned char>(XKeysymToKeycode(d, *keysym));
  // Zero means that no key of the current keymap produces this keysym.
  if (keycode == 0) return false;
  const unsigned short modifiers = x_modifiers(carbonModifiers);
  const xcb_window_t root = root_window(c);
  bool ok = true;
  // X matches a grab's modifiers exactly, so each lock state needs its own grab: 0x41 is grabbed
  // as 0x41, 0x43, 0x51 and 0x53. The checked request waits for the server's answer to each.
  for (unsigned short lock : kLockVariants) {
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(c, 1, root, modifiers | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      ok = false;
      std::free(error);
    }
  }
  // All four or none: one refusal gives back the variants that succeeded, so the key never works
  // only under some lock states.
  if (!ok) {
    for (unsigned short lock : kLockVariants) xcb_ungrab_key(c, keycode, root, modifiers | lock);
    xcb_flush(c);
    return false;
  }
  grabs_[id] = Grab{keycode, modifiers};
  return true;
}

void X11HotKey::release(int id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  if (xcb_connection_t* c = connection()) {
    const xcb_window_t root = root_window(c);
    // Uses the recorded keycode instead of translating again, so the key that was grabbed is freed
    // even if the keymap has changed since.
    for (unsigned short lock : kLockVariants) xcb_ungrab_key(c, it->second.keycode, root, it->second.modifiers | lock);
    xcb_flush(c);
  }
  grabs_.erase(it);
}

bool X11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Removes the lock bits that grab() added: a press with state 0x51 matches a record of 0x41.
  const unsigned short state = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
  for (const auto& [id, grab] : grabs_) {
    if (grab.keycode != press->detail || grab.modifiers != state) continue;
    // The loop ends right after the callback, so the callback may itself grab or release keys.
    // Returning true keeps Qt from handling the press as well.
    pressed_(id);
    return true;
  }
  return false;
}

}  // namespace zarp::native_island
