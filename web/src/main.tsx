import './shell/bundleStart';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { currentLabel } from './ipc';
import { App } from './shell/App';
import { installTitleBarBand } from './shell/titleBarBand';
import { MAIN_LABEL } from './shell/windowService';
import { markStart, START_MARKS } from './shell/startMarks';
import './shell/app.css';

const container = document.getElementById('root');
if (!container) throw new Error('index.html lacks the #root element');

// Only `main` has our own window buttons instead of the window manager's title bar.
if (currentLabel() === MAIN_LABEL) installTitleBarBand(document);

markStart(START_MARKS.render);
createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
