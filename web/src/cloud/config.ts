// The cloud account's build settings (cmake/BuildSettings.cmake, handed to the
// front end's build as VITE_ZARP_CLOUD_* variables), each trimmed, and whether
// they are enough for a sign-in. The record is what the sign-in commands get
// as `config`; the core checks it again.
import { isDesktopShell } from '../ipc/internals';
import type { CloudConfig } from './backend';

export type { CloudConfig };

export interface CloudBuildSettings {
  config: CloudConfig;
  webAppOrigin: string;
  publicSiteUrl: string;
  publicSiteOrigin: string;
  communityInviteUrl: string;
}

type Env = Record<string, string | boolean | undefined>;

const text = (env: Env, key: string): string => {
  const value = env[key];
  return typeof value === 'string' ? value.trim() : '';
};

export function readCloudBuildSettings(env: Env): CloudBuildSettings {
  return {
    config: {
      backendUrl: text(env, 'VITE_ZARP_CLOUD_BACKEND_URL'),
      supabaseUrl: text(env, 'VITE_ZARP_CLOUD_SUPABASE_URL'),
      publishableKey: text(env, 'VITE_ZARP_CLOUD_PUBLISHABLE_KEY'),
    },
    webAppOrigin: text(env, 'VITE_ZARP_CLOUD_WEB_APP_ORIGIN'),
    publicSiteUrl: text(env, 'VITE_ZARP_PUBLIC_SITE_URL'),
    publicSiteOrigin: text(env, 'VITE_ZARP_PUBLIC_SITE_ORIGIN'),
    communityInviteUrl: text(env, 'VITE_ZARP_COMMUNITY_INVITE_URL'),
  };
}

// In the desktop program a sign-in needs the three values and the web
// application's origin; a plain browser signs in against the authentication
// service alone.
export function cloudConfigured(settings: CloudBuildSettings, desktop: boolean): boolean {
  const { config } = settings;
  if (desktop) {
    return [config.backendUrl, config.supabaseUrl, config.publishableKey, settings.webAppOrigin].every(
      (value) => value !== '',
    );
  }
  return config.supabaseUrl !== '' && config.publishableKey !== '';
}

export const cloudBuildSettings: CloudBuildSettings = readCloudBuildSettings(import.meta.env);
export const cloudConfig: CloudConfig = cloudBuildSettings.config;
export const cloudIsConfigured = (): boolean => cloudConfigured(cloudBuildSettings, isDesktopShell());
