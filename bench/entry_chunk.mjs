// What the front end's first chunk holds: builds web/ with Vite (into a
// temporary folder, the tree's own dist untouched) and lists, for the chunk
// every window reads before its first view (start.tsx's, which the entry that
// index.html loads imports once the main window's frame has painted), its size, each module's share of it and, per module, how
// much of the chunk would leave it if that module were imported on demand
// (the modules that only it brings in, through static imports). Sizes are
// Rollup's rendered lengths before minifying, which rank the modules; the
// first line gives the minified chunk in bytes.
//   node bench/entry_chunk.mjs [rows=40] [path fragment: list who imports the matching modules]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const rows = Number(process.argv[2] ?? 40);
const importersOf = process.argv[3];
const { build } = await import(pathToFileURL(join(web, 'node_modules/vite/dist/node/index.js')).href);

const START_MODULE = '/src/start.tsx';
const short = (id) => id.replace(/^.*\/web\//, '');
const kb = (bytes) => `${(bytes / 1000).toFixed(1).padStart(7)} kB`;

function report(entry, info) {
  const root = entry.moduleIds.find((id) => id.endsWith(START_MODULE));
  const size = new Map(Object.entries(entry.modules).map(([id, module]) => [id, module.renderedLength]));
  const inEntry = (id) => size.has(id);
  const imports = (id) => (info(id)?.importedIds ?? []).filter(inEntry);
  // The modules reached from start.tsx by static imports, not passing through `cut`.
  const reached = (cut) => {
    const seen = new Set([root]);
    const stack = [root];
    while (stack.length > 0)
      for (const next of imports(stack.pop()))
        if (next !== cut && !seen.has(next)) {
          seen.add(next);
          stack.push(next);
        }
    return seen;
  };
  const bytes = Buffer.byteLength(entry.code);
  const rendered = [...size.values()].reduce((a, b) => a + b, 0);
  console.log(`${entry.fileName}: ${bytes} bytes minified, ${size.size} modules, ${kb(rendered)} rendered`);
  if (importersOf) {
    for (const id of size.keys())
      if (short(id).includes(importersOf))
        console.log(`${short(id)} <- ${(info(id)?.importers ?? []).filter(inEntry).map(short).join(', ')}`);
    return;
  }
  console.log('\nlargest modules:');
  for (const [id, length] of [...size].sort((a, b) => b[1] - a[1]).slice(0, rows))
    console.log(`${kb(length)}  ${short(id)}`);
  const all = reached(null);
  const alone = [];
  for (const id of all) {
    if (id === root) continue;
    const rest = reached(id);
    let gone = 0;
    for (const other of all) if (!rest.has(other)) gone += size.get(other) ?? 0;
    alone.push([id, gone]);
  }
  console.log('\nwhat leaves the chunk with a module imported on demand:');
  for (const [id, gone] of alone.sort((a, b) => b[1] - a[1]).slice(0, rows)) console.log(`${kb(gone)}  ${short(id)}`);
}

const out = mkdtempSync(join(tmpdir(), 'entry-chunk-'));
try {
  await build({
    root: web,
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true },
    plugins: [
      {
        name: 'entry-chunk-report',
        generateBundle(_options, bundle) {
          const entry = Object.values(bundle).find(
            (file) => file.type === 'chunk' && file.moduleIds.some((id) => id.endsWith(START_MODULE)),
          );
          report(entry, (id) => this.getModuleInfo(id));
        },
      },
    ],
  });
} finally {
  rmSync(out, { recursive: true, force: true });
}
