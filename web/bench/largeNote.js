// A long written note for the benchmarks: `lines` lines of about `bytes`
// bytes in all, headings, paragraphs with links, list items, nested items,
// todos and plain lines in turn. The size of the vault note that kept the
// Notes page busy for minutes: 66,676 lines, 5 MB.
export const LARGE_NOTE_LINES = 66_676;
export const LARGE_NOTE_BYTES = 5 * 1024 * 1024;

export function largeNote(lines = LARGE_NOTE_LINES, bytes = LARGE_NOTE_BYTES) {
  const width = Math.max(20, Math.round(bytes / lines) - 12);
  const words = 'the quick brown fox jumps over the lazy dog and runs on '.repeat(8).slice(0, width);
  const out = [];
  for (let i = 0; i < lines; i++) {
    switch (i % 8) {
      case 0:
        out.push(`## Section ${i}`);
        break;
      case 1:
        out.push(`A paragraph about [[Page ${i % 97}]]: ${words}`);
        break;
      case 2:
        out.push(`- item ${i} ${words}`);
        break;
      case 3:
        out.push(`  - nested ${i} ${words}`);
        break;
      case 4:
        out.push(`- [ ] to do ${i} ${words}`);
        break;
      default:
        out.push(`${words} ${i}`);
    }
  }
  return out.join('\n');
}
