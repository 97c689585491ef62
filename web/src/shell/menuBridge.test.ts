import { describe, expect, it, vi } from 'vitest';
import { handleMenuCommand } from './menuBridge';
import { MENU_COMMANDS, type MenuCommand } from './menuCommands';

describe('menu commands in the main window', () => {
  it('act by the table; the zoom commands and views this build lacks do nothing here', () => {
    const table: Partial<Record<MenuCommand, unknown[][]>> = {
      settings: [['openSettings']],
      'keyboard-shortcuts': [['openSettings', 'shortcuts']],
      back: [['navigate', -1]],
      forward: [['navigate', 1]],
      'go-calendar': [['navigate', '/']],
      today: [['navigate', '/']],
      'go-projects': [
        ['setBoard', 'project'],
        ['navigate', '/projects'],
      ],
      'go-tasks': [
        ['setBoard', 'tasks'],
        ['navigate', '/projects'],
      ],
      'go-inbox': [
        ['setBoard', 'inbox'],
        ['navigate', '/projects'],
      ],
    };
    for (const command of MENU_COMMANDS) {
      const calls: unknown[][] = [];
      const record =
        (name: string) =>
        (...args: unknown[]) =>
          calls.push([name, ...args.filter((a) => a !== undefined)]);
      handleMenuCommand(command, {
        navigate: vi.fn(record('navigate')),
        openSettings: vi.fn(record('openSettings')),
        setBoard: vi.fn(record('setBoard')),
      });
      expect(calls, command).toEqual(table[command] ?? []);
    }
  });

  it('moves the calendar to today and makes a new event through the calendar', () => {
    const calls: string[] = [];
    const ui = {
      navigate: (to: string | number) => calls.push(`navigate ${to}`),
      openSettings: () => calls.push('openSettings'),
      setBoard: () => calls.push('setBoard'),
      calendarToday: () => calls.push('calendarToday'),
      calendarNewEvent: () => calls.push('calendarNewEvent'),
    };
    handleMenuCommand('today', ui);
    handleMenuCommand('new', ui);
    handleMenuCommand('go-calendar', ui);
    expect(calls).toEqual(['calendarToday', 'navigate /', 'calendarNewEvent', 'navigate /']);
  });
});
