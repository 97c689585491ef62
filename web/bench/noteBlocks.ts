// Speed of the note grammar on a page of 5,000 blocks (headings, paragraphs
// with links, lists, todos, quotes, code and tables): the parse into blocks
// with their ids, the same text parsed again against the stored document
// after a line was inserted at the top (every id kept), and, on the same text
// in the same run, markdown-it's parse into tokens (no rendering) as the
// reference of a general CommonMark parser. Then the vault note that kept the
// Notes page busy for minutes (66,676 lines, 5 MB, largeNote.js): its parse,
// the Markdown written back after one block changed, and markdown-it's parse.
// Run: npm --prefix web run bench:notes -- [rounds]
import { loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import MarkdownIt from 'markdown-it';
import { documentFromMarkdown, documentMarkdown } from '../src/notes/blocks';
import { LARGE_NOTE_LINES, largeNote } from './largeNote.js';

const BLOCKS = 5000;
const rounds = Number(process.argv[2] ?? 15);

function page(): string {
  const lines: string[] = [];
  for (let i = 0; i < BLOCKS; i++) {
    switch (i % 10) {
      case 0:
        lines.push(`## Section ${i}`);
        break;
      case 1:
        lines.push(`A paragraph about [[Page ${i % 97}]] with **bold** words and \`code\` ${i}.`);
        break;
      case 2:
        lines.push(`- list item ${i} with a [[Link ${i % 31}]]`);
        break;
      case 3:
        lines.push(`  - nested item ${i}`);
        break;
      case 4:
        lines.push(`- [ ] a task to do ${i}`);
        break;
      case 5:
        lines.push(`- [x] a task done ${i}`);
        break;
      case 6:
        lines.push(`> a quoted line ${i}`);
        break;
      case 7:
        lines.push('```ts', `const value${i} = ${i};`, `console.log(value${i});`, '```');
        break;
      case 8:
        lines.push('| name | value |', '| --- | ---: |', `| row ${i} | ${i} |`);
        break;
      default:
        lines.push(`Plain text line ${i} that runs on for a while to look like a written note.`);
    }
  }
  return lines.join('\n');
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function time(run: () => unknown): number[] {
  for (let i = 0; i < 3; i++) run(); // warm-up
  const out: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const start = performance.now();
    run();
    out.push(performance.now() - start);
  }
  return out;
}

const text = page();
const first = documentFromMarkdown(text);
const edited = `New first line\n${text}`;
const again = documentFromMarkdown(edited, [], first);
if (first.blocks.length !== BLOCKS) throw new Error(`${first.blocks.length} blocks`);
const kept = again.blocks.slice(1).every((block, i) => block.id === first.blocks[i].id);
if (!kept) throw new Error('a block lost its id on the second parse');
const md = new MarkdownIt();
const load = loadavg()
  .map((l) => l.toFixed(1))
  .join(' ');

const parse = median(time(() => documentFromMarkdown(text)));
const reparse = median(time(() => documentFromMarkdown(edited, [], first)));
const reference = median(time(() => md.parse(text, {})));
console.log(
  `blocks ${first.blocks.length}, text ${(text.length / 1024).toFixed(0)} KiB, ${rounds} rounds, load ${load}`,
);
console.log(`documentFromMarkdown: median ${parse.toFixed(2)} ms`);
console.log(`again against the stored document, one line inserted: median ${reparse.toFixed(2)} ms`);
console.log(`markdown-it parse: median ${reference.toFixed(2)} ms`);
console.log(
  `ratio parse / markdown-it: ${(parse / reference).toFixed(2)}; reparse / markdown-it: ${(reparse / reference).toFixed(2)}`,
);

const large = largeNote();
const largeDocument = documentFromMarkdown(large);
if (largeDocument.blocks.length !== LARGE_NOTE_LINES) throw new Error(`${largeDocument.blocks.length} blocks`);
const changed = largeDocument.blocks.map((block, i) => (i === 30_000 ? { ...block, text: `${block.text}!` } : block));
const largeParse = median(time(() => documentFromMarkdown(large)));
const largeWrite = median(time(() => documentMarkdown(changed)));
const largeReference = median(time(() => md.parse(large, {})));
console.log(
  `large note: ${largeDocument.blocks.length} blocks, ${(large.length / 1024 / 1024).toFixed(1)} MiB; ` +
    `documentFromMarkdown median ${largeParse.toFixed(1)} ms, documentMarkdown after one edit ${largeWrite.toFixed(1)} ms, ` +
    `markdown-it parse ${largeReference.toFixed(1)} ms (ratio ${(largeParse / largeReference).toFixed(2)})`,
);
