// Where the market runs: "web" outside the desktop shell; inside it the
// desktop program counts as the macOS desktop, so the panels and the
// desktop-only plugins that the product offers there are offered here too.
import { isDesktopShell } from '../../ipc';

export type MarketPlatform = 'web' | 'macos' | 'windows' | 'linux' | 'unknown-desktop';

export function marketPlatform(): MarketPlatform {
  return isDesktopShell() ? 'macos' : 'web';
}

/** The official and local panels exist only on the macOS desktop. */
export const showsPackagedPanels = (platform: MarketPlatform) => platform === 'macos';
