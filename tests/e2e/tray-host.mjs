// The tray host the tray suites run beside (trayer) and the program's status
// item in it, found and clicked through xdotool.
import { execFileSync } from 'node:child_process';

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

function trayHostWindow() {
  try {
    return xdo('search', '--onlyvisible', '--class', 'trayer').split('\n').filter(Boolean)[0];
  } catch {
    return undefined; // xdotool exits with 1 when nothing matches
  }
}

// The windows of the tray host's tree that the program's process made (its
// _NET_WM_PID): the status item's is the one embedded there. Found by the
// process, not by its title, which Qt takes from the application's name.
function windowOfProgramIn(host, pid) {
  const tree = execFileSync('xwininfo', ['-tree', '-id', host], { encoding: 'utf8' });
  for (const [, id] of tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    let owner;
    try {
      owner = execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' });
    } catch {
      continue; // gone while the tree was read
    }
    if (Number(owner.split(' = ')[1]) === pid) return id;
  }
  return undefined;
}

// The status item's window once the tray host shows it.
export async function findStatusItem(app) {
  const host = await app.waitFor(trayHostWindow, { what: 'the tray host' });
  return app.waitFor(() => windowOfProgramIn(host, app.pid), { what: 'the status item in the tray host' });
}

// The click is sent to the icon's window (the GTK 2 host keeps XTest clicks
// at its icons' positions). Sent clicks carry no time, so two of the same
// button would count as a double click: consecutive clicks on the icon
// alternate buttons, unless the caller names one (the next click then takes
// the other).
let nextButton = 1;
export function clickStatusItem(icon, button = nextButton) {
  xdo('click', '--window', icon, String(button));
  nextButton = button === 1 ? 3 : 1;
}
