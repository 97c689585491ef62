// The application menu's commands in the main window. The zoom commands are
// the page root's (zoom.ts); the others act on the main window here.
import type { MenuCommand } from './menuCommands';

export interface MainWindowUi {
  navigate: (to: string | number) => void;
  openSettings: (page?: string) => void;
  /** Switches the projects page's board ("project", "tasks", "inbox"). */
  setBoard: (board: string) => void;
  /** The calendar's anchor to today. */
  calendarToday?: () => void;
  /** A new event on the calendar page (nothing elsewhere). */
  calendarNewEvent?: () => void;
}

/** What a menu command does in the main window; commands of views this build lacks do nothing. */
export function handleMenuCommand(command: MenuCommand, ui: MainWindowUi): void {
  switch (command) {
    case 'settings':
      return ui.openSettings();
    case 'keyboard-shortcuts':
      return ui.openSettings('shortcuts');
    case 'back':
      return ui.navigate(-1);
    case 'forward':
      return ui.navigate(1);
    case 'go-calendar':
      return ui.navigate('/');
    case 'today':
      ui.calendarToday?.();
      return ui.navigate('/');
    case 'new':
      return ui.calendarNewEvent?.();
    case 'go-projects':
      ui.setBoard('project');
      return ui.navigate('/projects');
    case 'go-tasks':
      ui.setBoard('tasks');
      return ui.navigate('/projects');
    case 'go-inbox':
      ui.setBoard('inbox');
      return ui.navigate('/projects');
    default:
      return undefined;
  }
}
