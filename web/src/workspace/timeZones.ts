// Time zone names as the workspace keeps them: valid IANA names in their
// canonical spelling, with the renamed zones under their current names.
const RENAMED: Record<string, string> = {
  'Asia/Calcutta': 'Asia/Kolkata',
  'Asia/Katmandu': 'Asia/Kathmandu',
  'Europe/Kiev': 'Europe/Kyiv',
  'Etc/UTC': 'UTC',
  'Etc/GMT': 'UTC',
  GMT: 'UTC',
};

function canonicalZone(name: unknown): string | undefined {
  if (typeof name !== 'string' || name.trim() === '') return undefined;
  let resolved: string;
  try {
    resolved = new Intl.DateTimeFormat('en-US', { timeZone: name }).resolvedOptions().timeZone;
  } catch {
    return undefined;
  }
  return RENAMED[resolved] ?? resolved;
}

/** The valid zones of the list, in order, each once. */
export function normalizeTimeZones(names: readonly unknown[]): string[] {
  const zones: string[] = [];
  for (const name of names) {
    const zone = canonicalZone(name);
    if (zone !== undefined && !zones.includes(zone)) zones.push(zone);
  }
  return zones;
}

/** The device's current zone in the same form, or null when it has none the list would keep. */
export function deviceTimeZone(): string | null {
  return normalizeTimeZones([Intl.DateTimeFormat().resolvedOptions().timeZone])[0] ?? null;
}
