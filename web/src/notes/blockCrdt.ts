// The merge record of a block's text (`bodyCrdt`): the block text as a Yjs
// document, so that two devices editing one block merge their edits instead
// of one replacing the other. A record travels as the document's encoded
// state; the seed (the digest of the text the record started from) tells
// whether two records share their history and may merge.
import { digest } from 'lib0/hash/sha256';
import * as Y from 'yjs';
import { base64ToBytes, bytesToBase64 } from '../shell/base64';
import type { BodyCrdt, NoteBlock } from './blocks';

export const CRDT_VERSION = 1;
/** Longest encoded update, and longest merged text, a record may carry. */
export const MAX_CRDT_CHARS = 262_144;
const TEXT_NAME = 'body';
// lib0 declares its byte arrays as Uint8Array<ArrayBuffer>, which this TypeScript does not read; the plain
// signature says the same.
const sha256 = digest as (data: Uint8Array) => Uint8Array;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}(?:==)?|[A-Za-z0-9+/]{3}=?)?$/;

/** The Yjs client under which this running front end writes, and the clock it reached per scope. */
export interface SessionWriter {
  id: number;
  clocks: Map<string, number>;
}

function randomClientId(): number {
  const [value] = crypto.getRandomValues(new Uint32Array(1));
  return value === 0 ? 1 : value;
}

export function newSessionWriter(): SessionWriter {
  return { id: randomClientId(), clocks: new Map() };
}

let session: SessionWriter | undefined;
/** The one writer of this front end. */
export function sessionWriter(): SessionWriter {
  session ??= newSessionWriter();
  return session;
}

/** "note:" and the note id, or "daily:" and the date, with the block id: the record's scope. */
export function crdtScope(pageKey: string, blockId: string): string {
  return JSON.stringify([pageKey, blockId]);
}

export function textSeed(text: string): string {
  return bytesToBase64(sha256(new TextEncoder().encode(text)));
}

/** The record's document when it can be used for this block, else nothing. */
export function readRecord(record: unknown, scope: string, text: string): Y.Doc | undefined {
  if (typeof record !== 'object' || record === null) return undefined;
  const r = record as Partial<BodyCrdt>;
  if (r.version !== CRDT_VERSION || r.scope !== scope || typeof r.seed !== 'string' || typeof r.update !== 'string')
    return undefined;
  if (r.update.length > MAX_CRDT_CHARS || !BASE64.test(r.update)) return undefined;
  try {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, base64ToBytes(r.update));
    return doc.getText(TEXT_NAME).toJSON() === text ? doc : undefined;
  } catch {
    return undefined;
  }
}

/** The record of a document, or nothing when its encoded state would be too long to be read again. */
function recordOf(doc: Y.Doc, scope: string, seed: string): BodyCrdt | undefined {
  const update = bytesToBase64(Y.encodeStateAsUpdate(doc));
  return update.length > MAX_CRDT_CHARS ? undefined : { version: CRDT_VERSION, scope, seed, update };
}

/** A document started by client 0 with the text, copied into a fresh document. */
function seededDoc(text: string): Y.Doc {
  const origin = new Y.Doc();
  origin.clientID = 0;
  origin.getText(TEXT_NAME).insert(0, text);
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(origin));
  return doc;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Lengths of the common prefix and suffix, neither cutting a surrogate pair. */
export function commonEnds(a: string, b: string): { prefix: number; suffix: number } {
  let prefix = 0;
  const most = Math.min(a.length, b.length);
  while (prefix < most && a.charCodeAt(prefix) === b.charCodeAt(prefix)) prefix += 1;
  if (prefix > 0 && isHighSurrogate(a.charCodeAt(prefix - 1))) prefix -= 1;
  let suffix = 0;
  while (suffix < most - prefix && a.charCodeAt(a.length - 1 - suffix) === b.charCodeAt(b.length - 1 - suffix))
    suffix += 1;
  if (suffix > 0 && isLowSurrogate(a.charCodeAt(a.length - suffix))) suffix -= 1;
  return { prefix, suffix };
}

function withRecord(block: NoteBlock, record: BodyCrdt | undefined): NoteBlock {
  const next = { ...block };
  if (record) next.bodyCrdt = record;
  else delete next.bodyCrdt;
  return next;
}

/** The new block of an edit, carrying its record moved on by that edit. */
export function advanceBlock(
  previous: NoteBlock | undefined,
  next: NoteBlock,
  pageKey: string,
  writer: SessionWriter = sessionWriter(),
): NoteBlock {
  const oldText = previous?.text ?? '';
  if (previous && previous.text === next.text) {
    if (JSON.stringify(previous.bodyCrdt) === JSON.stringify(next.bodyCrdt)) return next;
    return withRecord(next, previous.bodyCrdt);
  }
  const scope = crdtScope(pageKey, next.id);
  let doc = previous?.bodyCrdt !== undefined ? readRecord(previous.bodyCrdt, scope, oldText) : undefined;
  if (previous?.bodyCrdt !== undefined && !doc) return withRecord(next, previous.bodyCrdt);
  const seed = doc ? previous!.bodyCrdt!.seed : textSeed(oldText);
  doc ??= seededDoc(oldText);

  doc.clientID = writer.id;
  if (Y.getState(doc.store, writer.id) < (writer.clocks.get(scope) ?? 0)) {
    // This record lost edits this session made under its id: writing on from a lower clock would
    // give two different edits the same identity, so the session takes a new one.
    writer.id = randomClientId();
    writer.clocks.clear();
    doc.clientID = writer.id;
  }
  const { prefix, suffix } = commonEnds(oldText, next.text);
  const text = doc.getText(TEXT_NAME);
  doc.transact(() => {
    const removed = oldText.length - prefix - suffix;
    if (removed > 0) text.delete(prefix, removed);
    const inserted = next.text.slice(prefix, next.text.length - suffix);
    if (inserted !== '') text.insert(prefix, inserted);
  });
  writer.clocks.set(scope, Y.getState(doc.store, writer.id));
  return withRecord(next, recordOf(doc, scope, seed));
}

/**
 * Two versions of one block merged through their records: both usable, the same seed. Gives the block with
 * the merged text and record, or nothing when the two cannot merge.
 */
export function mergeBlocks(a: NoteBlock, b: NoteBlock, pageKey: string): NoteBlock | undefined {
  if (a.id !== b.id || !a.bodyCrdt || !b.bodyCrdt || a.bodyCrdt.seed !== b.bodyCrdt.seed) return undefined;
  const scope = crdtScope(pageKey, a.id);
  const first = readRecord(a.bodyCrdt, scope, a.text);
  const second = readRecord(b.bodyCrdt, scope, b.text);
  if (!first || !second) return undefined;
  Y.applyUpdate(first, Y.encodeStateAsUpdate(second));
  const text = first.getText(TEXT_NAME).toJSON();
  if (text.length > MAX_CRDT_CHARS) return undefined;
  const record = recordOf(first, scope, a.bodyCrdt.seed);
  if (!record) return undefined;
  const merged: NoteBlock = { ...a, text, bodyCrdt: record };
  const links = (a.links ?? []).filter((l) => text.slice(l.start, l.end) === a.text.slice(l.start, l.end));
  if (links.length > 0) merged.links = links;
  else delete merged.links;
  return merged;
}

/** Every block of an edited page moved on against the block of the same id before the edit. */
export function advanceBlocks(
  previous: readonly NoteBlock[],
  next: readonly NoteBlock[],
  pageKey: string,
  writer: SessionWriter = sessionWriter(),
): NoteBlock[] {
  const before = new Map(previous.map((block) => [block.id, block]));
  return next.map((block) => advanceBlock(before.get(block.id), block, pageKey, writer));
}
