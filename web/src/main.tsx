// The page's entry: the style sheets the main window's frame needs (index.html
// holds the frame), then the front end itself, read once the frame has
// painted.
import './shell/app.css';
import './shell/titleBarBand.css';
import { afterStartFrame } from './shell/firstPaint';

afterStartFrame(() => void import('./start'));
