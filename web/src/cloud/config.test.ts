import { describe, expect, it } from 'vitest';
import { cloudConfigured, readCloudBuildSettings } from './config';

const full = {
  VITE_ZARP_CLOUD_BACKEND_URL: ' https://api.example.test ',
  VITE_ZARP_CLOUD_SUPABASE_URL: 'https://auth.example.test',
  VITE_ZARP_CLOUD_PUBLISHABLE_KEY: '\tsb_publishable_abcdef\n',
  VITE_ZARP_CLOUD_WEB_APP_ORIGIN: 'https://app.example.test',
};

describe('cloud build settings', () => {
  it('trims every value and reads a missing one as empty', () => {
    const settings = readCloudBuildSettings(full);
    expect(settings.config).toEqual({
      backendUrl: 'https://api.example.test',
      supabaseUrl: 'https://auth.example.test',
      publishableKey: 'sb_publishable_abcdef',
    });
    expect(settings.communityInviteUrl).toBe('');
  });

  it.each([
    ['the default build', {}, false, false],
    ['all four values', full, true, true],
    ['no web application origin', { ...full, VITE_ZARP_CLOUD_WEB_APP_ORIGIN: ' ' }, false, true],
    ['no backend', { ...full, VITE_ZARP_CLOUD_BACKEND_URL: '' }, false, true],
    ['no key', { ...full, VITE_ZARP_CLOUD_PUBLISHABLE_KEY: '  ' }, false, false],
  ])('%s: desktop %s, browser %s', (_case, env, desktop, browser) => {
    const settings = readCloudBuildSettings(env);
    expect(cloudConfigured(settings, true)).toBe(desktop);
    expect(cloudConfigured(settings, false)).toBe(browser);
  });
});
