// A built-in plugin's icon: its letter on its colour.
// A letter on a colour of its own: drawn by any font the desktop has.
const ICONS: Record<string, { letter: string; colour: string }> = {
  'zarp.pomodoro': { letter: 'P', colour: '#e5533d' },
  timeline: { letter: 'T', colour: '#5b7bd5' },
  'zarp.usage': { letter: 'U', colour: '#2f9e6b' },
  'zarp.outline': { letter: 'O', colour: '#8a64c8' },
  'zarp.blocks': { letter: 'B', colour: '#d08a21' },
  'zarp.file-graph': { letter: 'F', colour: '#2b8fb3' },
  'zarp.clipboard': { letter: 'C', colour: '#6f7a86' },
  'zarp.screen-cat': { letter: 'S', colour: '#c2577f' },
};

export function pluginIcon(pluginId: string): { letter: string; colour: string } {
  return ICONS[pluginId] ?? { letter: pluginId.slice(0, 1).toUpperCase(), colour: '#6f7a86' };
}

export function PluginIcon({ pluginId }: { pluginId: string }) {
  const { letter, colour } = pluginIcon(pluginId);
  return (
    <span className="market-icon" aria-hidden="true" style={{ background: colour }}>
      {letter}
    </span>
  );
}
