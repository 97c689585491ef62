// The official and local plugin panels exist only on the macOS desktop, which
// this desktop program counts as (the host's `currentPluginPlatform`).
import type { PluginPlatform } from '../types';

export const showsPackagedPanels = (platform: PluginPlatform) => platform === 'macos';
