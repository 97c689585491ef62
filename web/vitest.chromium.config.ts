// The browser-vault test in Debian's Chromium (npm run test:chromium): a
// separate run in Node, since it drives a real browser instead of jsdom.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['chromium/**/*.test.ts'],
    // Starting the browser and bundling the page take a few seconds on a busy machine.
    hookTimeout: 60_000,
    testTimeout: 60_000,
  },
});
