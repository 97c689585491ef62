// Tags of a task title: "#" and a name of letters, digits, "_", "/" or "-",
// standing at the start of the title or after white space.

const TITLE_TAG = /(?<=^|\s)#([\p{L}\p{N}_/-]+)/gu;
export const TAG_NAME = /^[\p{L}\p{N}_/-]+$/u;

export interface TitleTags {
  tags: string[];
  text: string;
}

const MEMORY_LIMIT = 5000;
const memory = new Map<string, TitleTags>();

function readTitle(title: string): TitleTags {
  const tags: string[] = [];
  for (const match of title.matchAll(TITLE_TAG)) if (!tags.includes(match[1])) tags.push(match[1]);
  return { tags, text: title.replace(TITLE_TAG, '') };
}

/** The title's distinct tags in order and its text without them (blanks collapsed, trimmed). */
export function titleTags(title: string): TitleTags {
  const known = memory.get(title);
  if (known) return known;
  const read = readTitle(title);
  const result = { tags: read.tags, text: read.text.replace(/\s+/gu, ' ').trim() };
  if (memory.size >= MEMORY_LIMIT) memory.clear();
  memory.set(title, result);
  return result;
}

/** How many titles the tag memory holds (it starts over once full). */
export function titleTagMemorySize(): number {
  return memory.size;
}

/** The title without tags, keeping its line breaks. */
export function titleTextKeepingLines(title: string): string {
  return readTitle(title)
    .text.replace(/[^\S\n]+/gu, ' ')
    .replace(/ ?\n ?/g, '\n')
    .trim();
}

/** A task's tags: its title's, then those its task service gave it, each once. */
export function taskTags(task: { title: string; sourceTags?: readonly string[] }): string[] {
  const tags = [...titleTags(task.title).tags];
  for (const tag of task.sourceTags ?? []) if (!tags.includes(tag)) tags.push(tag);
  return tags;
}

/** A title from its text and tags: "#" before each tag, blanks between. */
export function composeTitle(text: string, tags: readonly string[]): string {
  const names: string[] = [];
  for (const tag of tags) {
    const name = tag.trim().replace(/^#/, '');
    if (name !== '' && !names.includes(name)) names.push(name);
  }
  return [text.trim(), ...names.map((name) => `#${name}`)].filter((part) => part !== '').join(' ');
}
