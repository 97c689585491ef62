// A built-in plugin's icon: its letter on its colour.
import { pluginIcon } from './builtInTexts';

export function PluginIcon({ pluginId }: { pluginId: string }) {
  const { letter, colour } = pluginIcon(pluginId);
  return (
    <span className="market-icon" aria-hidden="true" style={{ background: colour }}>
      {letter}
    </span>
  );
}
