// The cloud service this build talks to, handed to the front end's build as
// VITE_ZARP_CLOUD_* values; all empty in a build without a cloud service.
import type { CloudConfig } from './backend';

function setting(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

export function buildCloudConfig(): CloudConfig {
  const env = import.meta.env as Record<string, unknown>;
  return {
    backendUrl: setting(env.VITE_ZARP_CLOUD_BACKEND_URL),
    supabaseUrl: setting(env.VITE_ZARP_CLOUD_AUTH_URL),
    publishableKey: setting(env.VITE_ZARP_CLOUD_PUBLISHABLE_KEY),
  };
}

/** Every part present: otherwise no sign-in is offered at all. */
export function isCloudConfigured(config: CloudConfig): boolean {
  return config.backendUrl !== '' && config.supabaseUrl !== '' && config.publishableKey !== '';
}
