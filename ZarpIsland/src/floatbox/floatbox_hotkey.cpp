/*
 * Turns key events and stored settings into shortcut pairs and checks them. Pairs from both
 * sources pass through isValidHotKey: currentHotKey applies it to the two stored strings,
 * ShortcutRecorder::keyPressed to a key that keyCodeForQtKey has translated. Modifiers travel as
 * Carbon bits, so Qt's flags have to go through carbonModifiers before they reach the recorder or
 * modifierSymbols.
 */
#include "floatbox/floatbox_hotkey.h"

#include <cstdlib>
#include <unordered_map>

namespace zarp::native_island::floatbox {

// Shift counts as a known bit but is not enough alone: 0x200 fails the last test, while 2560
// (0x800 Option + 0x200 Shift) passes. A bit outside the four known ones rejects the whole pair
// instead of being masked off.
bool isValidHotKey(int code, int modifiers) {
  constexpr int known = kCarbonCommand | kCarbonShift | kCarbonOption | kCarbonControl;
  return code >= 0 && code < 128 && (modifiers & ~known) == 0 &&
         (modifiers & (kCarbonCommand | kCarbonOption | kCarbonControl)) != 0;
}

// The reader is passed in, so this function knows nothing of where settings are kept. A stored
// code with no stored modifiers still ends in the default, because 0 modifiers fail isValidHotKey.
HotKey currentHotKey(const std::function<std::optional<std::string>(const std::string&)>& read) {
  const auto code = read("floatBoxHotKeyCode");
  if (!code) return {};
  const auto modifiers = read("floatBoxHotKeyModifiers");
  char* end = nullptr;
  const long parsedCode = std::strtol(code->c_str(), &end, 10);
  // Both tests are needed: the first catches text with no leading number, the second catches
  // trailing characters, so "49" is accepted and "49x" is not.
  if (end == code->c_str() || *end != '\0') return {};
  long parsedModifiers = 0;
  if (modifiers) {
    parsedModifiers = std::strtol(modifiers->c_str(), &end, 10);
    if (end == modifiers->c_str() || *end != '\0') return {};
  }
  if (!isValidHotKey(static_cast<int>(parsedCode), static_cast<int>(parsedModifiers))) return {};
  return {static_cast<int>(parsedCode), static_cast<int>(parsedModifiers)};
}

// Shift with Alt gives 0x200 | 0x800 = 2560, the default modifiers.
int carbonModifiers(Qt::KeyboardModifiers modifiers) {
  int bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= kCarbonShift;
  if (modifiers & Qt::ControlModifier) bits |= kCarbonControl;
  if (modifiers & Qt::AltModifier) bits |= kCarbonOption;
  if (modifiers & Qt::MetaModifier) bits |= kCarbonCommand;
  return bits;
}

QString modifierSymbols(int modifiers) {
  QString out;
  if (modifiers & kCarbonControl) out += QStringLiteral("⌃");
  if (modifiers & kCarbonOption) out += QStringLiteral("⌥");
  if (modifiers & kCarbonShift) out += QStringLiteral("⇧");
  if (modifiers & kCarbonCommand) out += QStringLiteral("⌘");
  return out;
}

// Built once, on the first call. Return and Enter share code 36, so a shortcut recorded with one
// equals a shortcut recorded with the other.
std::optional<int> keyCodeForQtKey(int qtKey) {
  static const std::unordered_map<int, int> table = {
      {Qt::Key_A, 0},           {Qt::Key_S, 1},        {Qt::Key_D, 2},
      {Qt::Key_F, 3},           {Qt::Key_H, 4},        {Qt::Key_G, 5},
      {Qt::Key_Z, 6},           {Qt::Key_X, 7},        {Qt::Key_C, 8},
      {Qt::Key_V, 9},           {Qt::Key_B, 11},       {Qt::Key_Q, 12},
      {Qt::Key_W, 13},          {Qt::Key_E, 14},       {Qt::Key_R, 15},
      {Qt::Key_Y, 16},          {Qt::Key_T, 17},       {Qt::Key_1, 18},
      {Qt::Key_2, 19},          {Qt::Key_3, 20},       {Qt::Key_4, 21},
      {Qt::Key_6, 22},          {Qt::Key_5, 23},       {Qt::Key_Equal, 24},
      {Qt::Key_9, 25},          {Qt::Key_7, 26},       {Qt::Key_Minus, 27},
      {Qt::Key_8, 28},          {Qt::Key_0, 29},       {Qt::Key_BracketRight, 30},
      {Qt::Key_O, 31},          {Qt::Key_U, 32},       {Qt::Key_BracketLeft, 33},
      {Qt::Key_I, 34},          {Qt::Key_P, 35},       {Qt::Key_Return, 36},
      {Qt::Key_Enter, 36},      {Qt::Key_L, 37},       {Qt::Key_J, 38},
      {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},       {Qt::Key_Semicolon, 41},
      {Qt::Key_Backslash, 42},  {Qt::Key_Comma, 43},   {Qt::Key_Slash, 44},
      {Qt::Key_N, 45},          {Qt::Key_M, 46},       {Qt::Key_Period, 47},
      {Qt::Key_Tab, 48},        {Qt::Key_Space, 49},   {Qt::Key_QuoteLeft, 50},
      {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},  {Qt::Key_F5, 96},
      {Qt::Key_F6, 97},         {Qt::Key_F7, 98},      {Qt::Key_F3, 99},
      {Qt::Key_F8, 100},        {Qt::Key_F9, 101},     {Qt::Key_F11, 103},
      {Qt::Key_F10, 109},       {Qt::Key_F12, 111},    {Qt::Key_Home, 115},
      {Qt::Key_PageUp, 116},    {Qt::Key_Delete, 117}, {Qt::Key_F4, 118},
      {Qt::Key_End, 119},       {Qt::Key_F2, 120},     {Qt::Key_PageDown, 121},
      {Qt::Key_F1, 122},        {Qt::Key_Left, 123},   {Qt::Key_Right, 124},
      {Qt::Key_Down, 125},      {Qt::Key_Up, 126},
  };
  const auto found = table.find(qtKey);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

void ShortcutRecorder::modifiersChanged(int modifiers) { held = modifierSymbols(modifiers); }

// `chosen` is written only when the outcome is chosen, and may be null. A refused key leaves
// `held` as it was and sets `problem`, so recording goes on.
ShortcutRecorder::Outcome ShortcutRecorder::keyPressed(int qtKey, int modifiers, bool english,
                                                       const std::function<QString(int, int)>& label, HotKey* chosen) {
  const auto code = keyCodeForQtKey(qtKey);
  // Only a bare Escape cancels. Control+Escape goes on to the check below and can be chosen as a
  // shortcut.
  if (code && *code == 53 && modifiers == 0) return Outcome::cancelled;
  if (code && isValidHotKey(*code, modifiers)) {
    held = label(*code, modifiers);
    if (chosen != nullptr) *chosen = {*code, modifiers};
    return Outcome::chosen;
  }
  problem = english ? QStringLiteral("Add Super, Ctrl or Alt") : QStringLiteral("要带上 Super、Ctrl 或 Alt 之一");
  return Outcome::recording;
}

}  // namespace zarp::native_island::floatbox
