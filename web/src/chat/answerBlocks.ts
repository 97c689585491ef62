// A reply cut into what the panel draws: Markdown text, and the "openui-lang"
// blocks between it. While the reply streams, a block that is not finished or
// does not read yet waits behind a placeholder; once the reply is complete, a
// block that does not read is shown as its raw code under a short notice.
import { OPENUI_FENCE, parseOpenUi, type OpenUiNode } from './openui';

export type AnswerSegment =
  | { kind: 'markdown'; text: string }
  | { kind: 'block'; root: OpenUiNode }
  | { kind: 'pending' }
  | { kind: 'invalid'; code: string; error: string };

const OPENING = new RegExp(`^ {0,3}(\`{3,}|~{3,})\\s*${OPENUI_FENCE}\\s*$`);

interface Fence {
  code: string;
  closed: boolean;
}

/** Splits the text at the "openui-lang" fences; other fences stay part of the Markdown. */
export function splitAnswer(text: string): (string | Fence)[] {
  const parts: (string | Fence)[] = [];
  const lines = text.split('\n');
  let prose: string[] = [];
  let i = 0;
  while (i < lines.length) {
    const opening = OPENING.exec(lines[i]);
    if (!opening) {
      prose.push(lines[i]);
      i += 1;
      continue;
    }
    const marker = opening[1];
    const closing = new RegExp(`^ {0,3}${marker[0] === '`' ? '`' : '~'}{${marker.length},}\\s*$`);
    const body: string[] = [];
    let j = i + 1;
    while (j < lines.length && !closing.test(lines[j])) body.push(lines[(j += 1) - 1]);
    if (prose.length > 0) parts.push(prose.join('\n'));
    prose = [];
    parts.push({ code: body.join('\n'), closed: j < lines.length });
    i = j + 1;
  }
  if (prose.length > 0) parts.push(prose.join('\n'));
  return parts;
}

export function answerSegments(text: string, streaming: boolean): AnswerSegment[] {
  const segments: AnswerSegment[] = [];
  for (const part of splitAnswer(text)) {
    if (typeof part === 'string') {
      if (part.trim() !== '') segments.push({ kind: 'markdown', text: part });
      continue;
    }
    const result = part.closed || !streaming ? parseOpenUi(part.code) : undefined;
    if (result?.ok) segments.push({ kind: 'block', root: result.root });
    else if (streaming) segments.push({ kind: 'pending' });
    else segments.push({ kind: 'invalid', code: part.code, error: result?.error ?? 'unfinished block' });
  }
  return segments;
}
