// Keeps the core's full-text index of the workspace owner in step with the
// workspace: once the stored document is loaded, a reconcile sends the
// fingerprint of every searchable item and the items the index asks for;
// from then on every change of them is sent as an update, a moment after the
// edit. Tasks, notes and daily notes are the searchable items.
import { invoke, listen } from '../ipc';
import type { Task } from './records';
import type { WorkspaceState } from './state';
import type { WorkspaceStore } from './store';

/** One item of the index; `key` is the kind, a colon and the item's id. */
export interface SearchItem {
  key: string;
  kind: string;
  id: string;
  title: string;
  body: string;
  status: string | null;
  projectId: string | null;
  updatedAt: string | null;
  fingerprint: string;
}

/** A keyword search; the core answers one page of results. */
export interface SearchQuery {
  query: string;
  kinds?: string[];
  projectId?: string | null;
  includeCompleted?: boolean;
  offset?: number;
  limit?: number;
}

export interface SearchResult {
  key: string;
  kind: string;
  score: number | null;
  title: string;
  excerpt: string;
  status: string;
  projectId: string;
  updatedAt: string;
}

export interface SearchPage {
  results: SearchResult[];
  total: number;
  offset: number;
  nextOffset: number | null;
}

export interface SearchIndexStatus {
  version: number;
  documents: number;
  known: number;
  pending: boolean;
}

/** The core's four index commands. */
export interface SearchIndexClient {
  status(owner: string): Promise<SearchIndexStatus>;
  update(owner: string, upsert: SearchItem[], remove: string[]): Promise<void>;
  reconcile(owner: string, fingerprints: Record<string, string>): Promise<string[]>;
  query(owner: string, request: SearchQuery): Promise<SearchPage>;
}

export function createDesktopSearchIndexClient(): SearchIndexClient {
  return {
    status: (owner) => invoke<SearchIndexStatus>('search_index_status', { owner }),
    update: async (owner, upsert, remove) => {
      await invoke('search_index_update', { owner, upsert, remove });
    },
    reconcile: (owner, fingerprints) => invoke<string[]>('search_index_reconcile', { owner, fingerprints }),
    query: (owner, request) => invoke<SearchPage>('search_index_query', { owner, request }),
  };
}

/** The core's word on a large update while it is applied: `indexed` of `total` items; equal last. */
export interface SearchIndexProgress {
  owner: string;
  indexed: number;
  total: number;
}

export const SEARCH_INDEX_PROGRESS_EVENT = 'search-index-progress';

function progressOf(payload: unknown): SearchIndexProgress | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { owner, indexed, total } = payload as Record<string, unknown>;
  if (typeof owner !== 'string' || typeof indexed !== 'number' || typeof total !== 'number') return null;
  return { owner, indexed, total };
}

/** Hands on the core's progress reports until the returned function is called. */
export function watchSearchIndexProgress(onProgress: (progress: SearchIndexProgress) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen(SEARCH_INDEX_PROGRESS_EVENT, (event) => {
    const progress = progressOf(event.payload);
    if (!stopped && progress) onProgress(progress);
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** A 53-bit digest of a text as 14 hex digits (cyrb53): cheap, and stable across runs. */
export function contentDigest(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16).padStart(14, '0');
}

function optionalText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

export function taskSearchItem(task: Task): SearchItem {
  const fields = {
    title: typeof task.title === 'string' ? task.title : '',
    body: typeof task.notes === 'string' ? task.notes : '',
    status: optionalText(task.status),
    projectId: optionalText(task.projectId),
    updatedAt: optionalText(task.updatedAt),
  };
  const fingerprint = contentDigest(
    JSON.stringify([fields.title, fields.body, fields.status, fields.projectId, fields.updatedAt]),
  );
  return { key: `task:${task.id}`, kind: 'task', id: task.id, ...fields, fingerprint };
}

function textItem(kind: string, id: string, title: string, body: string, updatedAt: string | null): SearchItem {
  const fingerprint = contentDigest(JSON.stringify([title, body, updatedAt]));
  return { key: `${kind}:${id}`, kind, id, title, body, status: null, projectId: null, updatedAt, fingerprint };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A day's text: its page's Markdown, else its lines. */
function dailyBody(date: string, documents: Record<string, unknown>, lines: Record<string, unknown>): string {
  const page = documents[date];
  if (isRecord(page) && typeof page.body === 'string') return page.body;
  const stored = lines[date];
  if (!Array.isArray(stored)) return '';
  return stored
    .map((line) => (isRecord(line) && typeof line.text === 'string' ? line.text : ''))
    .filter((text) => text !== '')
    .join('\n');
}

/** Every searchable item of the workspace by key: tasks, notes ("note:") and days ("daily:" and the date). */
export function searchItemsOf(
  state: Pick<WorkspaceState, 'tasks'> & Partial<Pick<WorkspaceState, 'notes' | 'dailyDocuments' | 'dailyNotes'>>,
): Map<string, SearchItem> {
  const items = new Map<string, SearchItem>();
  for (const task of state.tasks) {
    if (typeof task?.id !== 'string' || task.id === '') continue;
    const item = taskSearchItem(task);
    items.set(item.key, item);
  }
  for (const note of state.notes ?? []) {
    if (!isRecord(note) || typeof note.id !== 'string' || note.id === '' || note.kind === 'daily') continue;
    const title = typeof note.title === 'string' ? note.title : '';
    const body = typeof note.body === 'string' ? note.body : '';
    const item = textItem('note', note.id, title, body, optionalText(note.updatedAt));
    items.set(item.key, item);
  }
  const documents = state.dailyDocuments ?? {};
  const lines = state.dailyNotes ?? {};
  for (const date of new Set([...Object.keys(documents), ...Object.keys(lines)])) {
    const body = dailyBody(date, documents, lines);
    if (body.trim() === '') continue;
    const page = documents[date];
    const updatedAt = isRecord(page) ? optionalText(page.updatedAt) : null;
    const item = textItem('daily', date, date, body, updatedAt);
    items.set(item.key, item);
  }
  return items;
}

export const SEARCH_INDEX_DELAY_MS = 500;

export interface SearchIndexSyncOptions {
  /** Quiet time after an edit before the update is sent. */
  delay?: number;
  log?: (line: string) => void;
}

/**
 * Feeds the index from the store until the returned function is called.
 * Work runs one step at a time; a failed step makes the next one reconcile
 * again, so nothing is lost to a refused call.
 */
export function syncSearchIndex(
  store: WorkspaceStore,
  client: SearchIndexClient,
  options: SearchIndexSyncOptions = {},
): () => void {
  const delay = options.delay ?? SEARCH_INDEX_DELAY_MS;
  const log = options.log ?? (() => undefined);
  // What the index holds for `owner`, as far as this page knows; null until a reconcile.
  let owner: string | null = null;
  let sent: Map<string, string> | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  let stopped = false;

  async function reconcile(current: string, items: Map<string, SearchItem>): Promise<void> {
    const fingerprints: Record<string, string> = {};
    for (const [key, item] of items) fingerprints[key] = item.fingerprint;
    const wanted = await client.reconcile(current, fingerprints);
    const upsert = wanted.flatMap((key) => {
      const item = items.get(key);
      return item ? [item] : [];
    });
    if (upsert.length > 0) await client.update(current, upsert, []);
    sent = new Map(Object.entries(fingerprints));
  }

  async function sendChanges(current: string, items: Map<string, SearchItem>, known: Map<string, string>) {
    const upsert = [...items.values()].filter((item) => known.get(item.key) !== item.fingerprint);
    const remove = [...known.keys()].filter((key) => !items.has(key));
    if (upsert.length === 0 && remove.length === 0) return;
    await client.update(current, upsert, remove);
    for (const key of remove) known.delete(key);
    for (const item of upsert) known.set(item.key, item.fingerprint);
  }

  async function step(): Promise<void> {
    const state = store.getState();
    if (stopped || !state.ready || state.owner === null) return;
    const current = state.owner;
    const items = searchItemsOf(state);
    try {
      if (current !== owner || sent === null) {
        owner = current;
        sent = null;
        await reconcile(current, items);
      } else {
        await sendChanges(current, items, sent);
      }
    } catch (error) {
      sent = null; // the next step starts over with a reconcile
      log(`search index: ${String(error)}`);
    }
  }

  function schedule(wait: number) {
    if (stopped) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      chain = chain.then(step);
    }, wait);
  }

  const unsubscribe = store.subscribe((next, previous) => {
    if (!next.ready || next.owner === null) return;
    const ownerChanged = next.owner !== previous.owner || next.ready !== previous.ready;
    const changed =
      next.tasks !== previous.tasks ||
      next.notes !== previous.notes ||
      next.dailyDocuments !== previous.dailyDocuments ||
      next.dailyNotes !== previous.dailyNotes;
    if (ownerChanged || changed) schedule(ownerChanged ? 0 : delay);
  });
  schedule(0);

  return () => {
    stopped = true;
    unsubscribe();
    if (timer !== null) clearTimeout(timer);
  };
}
