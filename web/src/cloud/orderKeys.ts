// Fractional order keys: texts over 62 characters that sort like the list
// they belong to, so that moving one element changes one key and two devices
// that insert at the same place still end up with distinct keys.
import { fnv1a } from './entities';

export const ORDER_ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
export const INVALID_ORDER_RANGE = 'Invalid cloud order range';
const LAST = ORDER_ALPHABET.length - 1;
const MAX_POSITION = 9007199254740991;

const digit = (char: string | undefined) => (char === undefined ? 0 : ORDER_ALPHABET.indexOf(char));

export function isOrderKey(key: unknown): key is string {
  return typeof key === 'string' && /^[0-9A-Za-z]+$/.test(key) && !key.endsWith('0');
}

/** The key right after `a` with nothing above it. */
function keyAfter(a: string): string {
  const first = digit(a[0]);
  if (first < LAST) return ORDER_ALPHABET[first + 1];
  return ORDER_ALPHABET[LAST] + keyAfter(a.slice(1));
}

/** A key strictly between `a` ("" for the start) and `b` (absent for the end). */
export function keyBetween(a: string, b?: string): string {
  if (b === undefined) return keyAfter(a);
  if (!(a < b)) throw new Error(INVALID_ORDER_RANGE);
  let shared = 0;
  while (shared < b.length && (a[shared] ?? '0') === b[shared]) shared += 1;
  const prefix = b.slice(0, shared);
  const restA = a.slice(shared);
  const restB = b.slice(shared);
  if (restB === '') throw new Error(INVALID_ORDER_RANGE);
  const low = digit(restA[0]);
  const high = digit(restB[0]);
  if (high - low > 1) return prefix + ORDER_ALPHABET[Math.floor((low + high) / 2)];
  if (restB.length > 1) return prefix + restB[0];
  return prefix + ORDER_ALPHABET[low] + keyAfter(restA.slice(1));
}

/** Three characters of the element's own id: two devices inserting at one spot rarely collide. */
function idSuffix(id: string): string {
  const h = fnv1a(id);
  return (
    ORDER_ALPHABET[h % 16] + ORDER_ALPHABET[Math.floor(h / 16) % 62] + ORDER_ALPHABET[1 + (Math.floor(h / 992) % 61)]
  );
}

/** A fresh key for the element `id` between two neighbours' keys. */
export function newOrderKey(id: string, before: string, after?: string): string {
  let key = keyBetween(before, after);
  while (after !== undefined && after.startsWith(key)) key = keyBetween(key, after);
  return key + idSuffix(id);
}

/** The key a stored position stands for: numbers and missing or unreadable keys have one too. */
export function readOrderKey(position: unknown): string {
  if (isOrderKey(position)) return position;
  const number = typeof position === 'number' && Number.isFinite(position) ? position : 0;
  const whole = Math.min(MAX_POSITION, Math.max(0, Math.floor(number)));
  return `L${String(whole).padStart(16, '0')}1`;
}

export interface Ordered {
  id: string;
  position?: unknown;
}

export function compareOrdered(a: { key: string; id: string }, b: { key: string; id: string }): number {
  if (a.key !== b.key) return a.key < b.key ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const hasPosition = (item: Ordered) =>
  isOrderKey(item.position) || (typeof item.position === 'number' && Number.isFinite(item.position));

/**
 * Positions for a list in its present order: the longest run of elements whose
 * keys already increase keeps them, every other element gets a new key
 * between its neighbours.
 */
export function assignOrderKeys(items: readonly Ordered[]): (string | number)[] {
  if (!items.some(hasPosition)) return items.map((_, index) => index);
  const read = items.map((item) => ({ key: readOrderKey(hasPosition(item) ? item.position : undefined), id: item.id }));

  // Patience sorting: each element replaces the first pile top that does not sort before it.
  const tops: number[] = [];
  const previous: number[] = [];
  read.forEach((entry, index) => {
    let lo = 0;
    let hi = tops.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (compareOrdered(read[tops[mid]], entry) < 0) lo = mid + 1;
      else hi = mid;
    }
    previous[index] = lo > 0 ? tops[lo - 1] : -1;
    tops[lo] = index;
  });
  const chain: number[] = [];
  for (let at = tops.length ? tops[tops.length - 1] : -1; at >= 0; at = previous[at]) chain.unshift(at);

  // Two kept elements with one key and others between leave no room for those others.
  const kept = new Set<number>();
  let last = -1;
  for (const index of chain) {
    if (last >= 0 && read[last].key === read[index].key && index - last > 1) continue;
    kept.add(index);
    last = index;
  }

  const result: (string | number)[] = [];
  let before = '';
  items.forEach((item, index) => {
    if (kept.has(index)) {
      result.push(hasPosition(item) ? (item.position as string | number) : read[index].key);
      before = read[index].key;
      return;
    }
    let next: string | undefined;
    for (let at = index + 1; at < items.length; at += 1) {
      if (kept.has(at)) {
        next = read[at].key;
        break;
      }
    }
    const key = newOrderKey(item.id, before, next);
    result.push(key);
    before = key;
  });
  return result;
}
