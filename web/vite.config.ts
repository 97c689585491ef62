import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The shell serves the build from zarp-app://localhost/, so absolute "/" asset
// paths resolve against that origin. The development shell loads port 3100.
export default defineConfig({
  base: '/',
  plugins: [react()],
  server: {
    port: 3100,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Inlined assets would become data: URLs; keep every asset a file the
    // shell serves with its own MIME type.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
