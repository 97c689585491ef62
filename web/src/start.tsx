// The front end of every window, loaded by the entry (main.tsx) once the
// main window's frame has painted.
import './shell/bundleStart';
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { currentLabel } from './ipc';
import { App } from './shell/App';
import { installTitleBarBand } from './shell/titleBarBand';
import { MAIN_LABEL } from './shell/windowService';
import { markStart, START_MARKS } from './shell/startMarks';

const container = document.getElementById('root');
if (!container) throw new Error('index.html lacks the #root element');

// Only `main` has our own window buttons instead of the window manager's title bar.
if (currentLabel() === MAIN_LABEL) installTitleBarBand(document);

markStart(START_MARKS.render);
// The first view renders in one piece: with the main window's frame on
// screen, WebKit draws frames between the slices of a concurrent render, and
// the view came later that way (docs/benchmarks.md).
const root = createRoot(container);
flushSync(() =>
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
