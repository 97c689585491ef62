// The application menu's commands that reach the front end, and the keys that
// stand in for the menu when the front end runs as a plain web page.
export const MENU_COMMANDS = [
  'settings',
  'new',
  'capture',
  'search',
  'toggle-sidebar',
  'toggle-ai',
  'toggle-editor-sidebar',
  'zoom-reset',
  'zoom-in',
  'zoom-out',
  'find',
  'find-next',
  'find-previous',
  'back',
  'forward',
  'go-calendar',
  'go-inbox',
  'go-tasks',
  'go-projects',
  'go-daily',
  'today',
  'keyboard-shortcuts',
] as const;

export type MenuCommand = (typeof MENU_COMMANDS)[number];

export function isMenuCommand(value: unknown): value is MenuCommand {
  return typeof value === 'string' && (MENU_COMMANDS as readonly string[]).includes(value);
}

type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The menu command a key press gives in a plain web page, if any. */
export function menuCommandOfKey(press: KeyPress): MenuCommand | null {
  if (!(press.ctrlKey || press.metaKey) || press.altKey) return null;
  if (press.code === 'Slash') return press.shiftKey ? 'toggle-editor-sidebar' : 'toggle-ai';
  if (press.shiftKey) return null;
  switch (press.key) {
    case '[':
      return 'back';
    case ']':
      return 'forward';
    case '\\':
      return 'toggle-sidebar';
    default:
      return null;
  }
}
