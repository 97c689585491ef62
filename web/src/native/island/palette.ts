// The colours the island takes from the application theme: a dark and a light
// tone per theme ("default" for a name the table lacks).
export interface IslandTone {
  green: string;
  blue: string;
  purple: string;
  orange: string;
  red: string;
  cyan: string;
  info: string;
  fg?: string;
  surface?: string;
}

export interface IslandTheme {
  dark: IslandTone;
  light: IslandTone;
}

type Row = [string, string, string, string, string, string, string, string?, string?];
const tone = ([green, blue, purple, orange, red, cyan, info, fg, surface]: Row): IslandTone =>
  fg === undefined
    ? { green, blue, purple, orange, red, cyan, info }
    : { green, blue, purple, orange, red, cyan, info, fg, surface };
const stripped = (t: IslandTone): IslandTone => {
  const { green, blue, purple, orange, red, cyan, info } = t;
  return { green, blue, purple, orange, red, cyan, info };
};

// prettier-ignore
const P = [
  ['#34d158', '#4a8dff', '#a58bf7', '#ff9233', '#ff6246', '#5ac8fa', '#53a9ff'],
  ['#4fa95a', '#4f94e5', '#8f74de', '#e8962e', '#e45b75', '#3ea9cc', '#4f94e5', '#24262a', '#f2f3f5'],
  ['#63c26d', '#4c92e5', '#a58bf0', '#f0a640', '#e0607a', '#5bc2e0', '#4c92e5', '#f7faff', '#31373f'],
  ['#44cf6e', '#027aff', '#a882ff', '#e9973f', '#fb464c', '#53dfdd', '#027aff', '#dadada', '#2c2c2c'],
  ['#08b94e', '#086ddd', '#7852ee', '#ec7500', '#e93147', '#00bfbc', '#086ddd', '#222222', '#eeeeee'],
  ['#a6e22e', '#66d9ef', '#ae81ff', '#fd971f', '#f92672', '#66d9ef', '#66d9ef', '#f8f8f2', '#3e3d32'],
  ['#50fa7b', '#8be9fd', '#bd93f9', '#ffb86c', '#ff5555', '#8be9fd', '#8be9fd', '#f8f8f2', '#44475a'],
  ['#15b371', '#2b95d6', '#9179f2', '#f29d49', '#f55656', '#14ccbd', '#2b95d6'],
  ['#0f9960', '#137cbd', '#7157d9', '#d9822b', '#db3737', '#00b3a4', '#137cbd', '#202b33', '#f5f8fa'],
  ['#3fb950', '#58a6ff', '#a371f7', '#db6d28', '#f85149', '#39c5cf', '#58a6ff'],
  ['#1a7f37', '#0969da', '#8250df', '#bc4c00', '#cf222e', '#1b7c83', '#0969da', '#24292e', '#f6f8fa'],
].map((row) => tone(row as Row));

const THEMES: Record<string, IslandTheme> = {
  default: { dark: P[0], light: P[0] },
  things: { dark: stripped(P[2]), light: P[1] },
  'things-dark': { dark: P[2], light: stripped(P[1]) },
  obsidian: { dark: P[3], light: stripped(P[4]) },
  'obsidian-light': { dark: stripped(P[3]), light: P[4] },
  roam: { dark: P[7], light: P[8] },
  monokai: { dark: P[5], light: stripped(P[5]) },
  dracula: { dark: P[6], light: stripped(P[6]) },
  github: { dark: P[9], light: P[10] },
};

export function islandTheme(appTheme: string): IslandTheme {
  return Object.prototype.hasOwnProperty.call(THEMES, appTheme) ? THEMES[appTheme] : THEMES.default;
}
