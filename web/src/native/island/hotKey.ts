// The island's hot key as the settings page records and names it. The island
// keeps the key as a virtual key code with modifier bits (Command 0x100,
// Shift 0x200, Option 0x800, Control 0x1000); this desktop presses them as
// Super, Shift, Alt and Ctrl, and the island grabs them that way.

export const MOD_COMMAND = 0x100;
export const MOD_SHIFT = 0x200;
export const MOD_OPTION = 0x800;
export const MOD_CONTROL = 0x1000;

export interface HotKey {
  code: number;
  modifiers: number;
}

// KeyboardEvent.code → the island's key code (the keys a PC keyboard has and
// the island can grab).
const KEY_CODES: Record<string, number> = (() => {
  const table: Record<string, number> = {};
  'ASDFHGZXCV'.split('').forEach((letter, i) => (table[`Key${letter}`] = i));
  const second = ['B', 'Q', 'W', 'E', 'R', 'Y', 'T', '1', '2', '3', '4', '6', '5', '=', '9', '7', '-', '8', '0', ']'];
  const secondNames: Record<string, string> = { '=': 'Equal', '-': 'Minus', ']': 'BracketRight' };
  second.forEach((key, i) => {
    const name = secondNames[key] ?? (/\d/.test(key) ? `Digit${key}` : `Key${key}`);
    table[name] = 11 + i;
  });
  Object.assign(table, { KeyO: 31, KeyU: 32, BracketLeft: 33, KeyI: 34, KeyP: 35 });
  Object.assign(table, { KeyL: 37, KeyJ: 38, Quote: 39, KeyK: 40, Semicolon: 41, Backslash: 42 });
  Object.assign(table, { Comma: 43, Slash: 44, KeyN: 45, KeyM: 46, Period: 47, Backquote: 50 });
  Object.assign(table, { Enter: 36, Tab: 48, Space: 49, Backspace: 51, Escape: 53 });
  Object.assign(table, { ArrowLeft: 123, ArrowRight: 124, ArrowDown: 125, ArrowUp: 126 });
  const functions = [122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111];
  functions.forEach((code, i) => (table[`F${i + 1}`] = code));
  return table;
})();

const KEY_NAMES: Record<number, string> = (() => {
  const names: Record<number, string> = {};
  for (const [code, value] of Object.entries(KEY_CODES)) {
    const special: Record<string, string> = {
      Enter: 'Return',
      ArrowLeft: 'Left',
      ArrowRight: 'Right',
      ArrowDown: 'Down',
      ArrowUp: 'Up',
      Equal: '=',
      Minus: '-',
      BracketRight: ']',
      BracketLeft: '[',
      Quote: "'",
      Semicolon: ';',
      Backslash: '\\',
      Comma: ',',
      Slash: '/',
      Period: '.',
      Backquote: '`',
    };
    names[value] = special[code] ?? code.replace(/^Key|^Digit/, '');
  }
  return names;
})();

/** The key as this desktop writes it ("Ctrl+Alt+K"), in the island's own order. */
export function hotKeyLabel(key: HotKey): string {
  let label = '';
  if (key.modifiers & MOD_CONTROL) label += 'Ctrl+';
  if (key.modifiers & MOD_OPTION) label += 'Alt+';
  if (key.modifiers & MOD_SHIFT) label += 'Shift+';
  if (key.modifiers & MOD_COMMAND) label += 'Super+';
  return label + (KEY_NAMES[key.code] ?? `#${key.code}`);
}

export type RecordedKey =
  | { kind: 'key'; key: HotKey }
  /** Escape without modifiers: the recording ends and nothing changes. */
  | { kind: 'cancel' }
  /** Only modifiers so far: keep listening. */
  | { kind: 'waiting' }
  /** A key the island accepts only with Ctrl, Alt or Super. */
  | { kind: 'needsModifier' }
  /** A key the island cannot grab. */
  | { kind: 'unknown' };

type KeyPress = Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

/** What one key press means to the recorder. */
export function recordKey(event: KeyPress): RecordedKey {
  const modifiers =
    (event.ctrlKey ? MOD_CONTROL : 0) |
    (event.altKey ? MOD_OPTION : 0) |
    (event.shiftKey ? MOD_SHIFT : 0) |
    (event.metaKey ? MOD_COMMAND : 0);
  if (event.code === 'Escape' && modifiers === 0) return { kind: 'cancel' };
  if (/^(Control|Alt|Shift|Meta|OS|Super)/.test(event.code)) return { kind: 'waiting' };
  const code = KEY_CODES[event.code];
  if (code === undefined) return { kind: 'unknown' };
  if ((modifiers & (MOD_CONTROL | MOD_OPTION | MOD_COMMAND)) === 0) return { kind: 'needsModifier' };
  return { kind: 'key', key: { code, modifiers } };
}
