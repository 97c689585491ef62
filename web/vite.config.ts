import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { build } from 'esbuild';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { renderCallbackPage } from './src/cloudAuth/callbackPage';
import { readPageFiles } from './src/cloudAuth/pageFiles';

const THEME_BOOT_FILE = 'theme-boot.js';
const THEME_BOOT_ENTRY = 'src/shell/themeBoot.ts';

// The head script that applies the stored theme before the first render. It
// must be a classic script (module scripts run after parsing), and the content
// security policy allows no inline script, so it is bundled to its own file.
async function bundleThemeBoot(root: string): Promise<string> {
  const result = await build({
    absWorkingDir: root,
    entryPoints: [THEME_BOOT_ENTRY],
    bundle: true,
    format: 'iife',
    minify: true,
    target: 'es2021',
    write: false,
  });
  return result.outputFiles[0].text;
}

function themeBoot(): Plugin {
  let root = '';
  return {
    name: 'zarp-theme-boot',
    configResolved(config) {
      root = config.root;
    },
    configureServer(server) {
      server.middlewares.use(`/${THEME_BOOT_FILE}`, (_req, res, next) => {
        bundleThemeBoot(root).then((code) => {
          res.setHeader('Content-Type', 'text/javascript');
          res.end(code);
        }, next);
      });
    },
    async generateBundle() {
      this.emitFile({ type: 'asset', fileName: THEME_BOOT_FILE, source: await bundleThemeBoot(root) });
    },
  };
}

// The core's sign-in result page, whose web copy the cloud sign-in popup lands on.
const INTEGRATION_PAGE = '../src/net/oauth/page';

function cloudAuthPage(): Plugin {
  let folder = '';
  const pages = () => {
    const files = readPageFiles(folder);
    return { 'cloud-auth/callback.html': renderCallbackPage(files), 'cloud-auth/appearance.json': files.appearance };
  };
  return {
    name: 'zarp-cloud-auth-page',
    configResolved(config) {
      folder = resolve(config.root, INTEGRATION_PAGE);
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = (req.url ?? '').split('?')[0].slice(1);
        const page = (pages() as Record<string, string>)[path];
        if (page === undefined) return next();
        res.setHeader('Content-Type', path.endsWith('.html') ? 'text/html' : 'application/json');
        res.end(page);
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(pages())) this.emitFile({ type: 'asset', fileName, source });
    },
  };
}

// The shell serves the build from zarp-app://localhost/, so absolute "/" asset
// paths resolve against that origin. The development shell loads port 3100.
export default defineConfig({
  // The place picker's map style (a build setting, cmake/BuildSettings.cmake); empty: no map.
  define: { __ZARP_MAP_STYLE_URL__: JSON.stringify(process.env.ZARP_MAP_STYLE_URL ?? '') },
  base: '/',
  plugins: [react(), themeBoot(), cloudAuthPage()],
  server: {
    port: 3100,
    strictPort: true,
    // The failure codes come from the list the core shares, outside web/.
    fs: { allow: ['.', '../base/failure_codes.json'] },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Inlined assets would become data: URLs; keep every asset a file the
    // shell serves with its own MIME type.
    assetsInlineLimit: 0,
  },
  test: {
    // Most logic tests need no page: a jsdom window costs each test file more
    // than its tests take. Component tests get one, and so does a logic test
    // that asks with `// @vitest-environment jsdom` at its top.
    environment: 'node',
    environmentMatchGlobs: [['src/**/*.test.tsx', 'jsdom']],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    unstubGlobals: true,
    // The time-out only catches a test that hangs. A file's first test pays for
    // loading what it imports (the SQL engine's WebAssembly, say), which on a
    // busy machine took more than Vitest's 5 s default.
    testTimeout: 30_000,
  },
});
