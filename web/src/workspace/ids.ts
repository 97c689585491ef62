/** A new record id: 16 random bytes as hex (getRandomValues works in every page context). */
export function newRecordId(prefix: string): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `${prefix}-${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}
