// The client of the island's preferences (the `island_preferences` command)
// and the morning brief, which starts once a day when the preferences ask.
import type { Invoke, Listen } from '../ipcTypes';

export type IslandPreferences = Record<string, unknown> & { available?: boolean; enabled?: boolean };

export const UNAVAILABLE_PREFERENCES: IslandPreferences = { available: false, enabled: false };
export const MORNING_BRIEF_KEY = 'zarp-calendar-morning-brief';
export const MORNING_BRIEF_CHECK_MS = 60_000;

export function islandPreferencesClient(invoke: Invoke, listen: Listen, desktop: boolean) {
  const ask = (args: Record<string, unknown>) =>
    desktop
      ? (invoke('island_preferences', args) as Promise<IslandPreferences>)
      : Promise.resolve(UNAVAILABLE_PREFERENCES);
  const nothing = () => Promise.resolve(() => undefined);
  return {
    preferences: () => ask({}),
    setEnabled: (enabled: boolean) => ask({ enabled }),
    setPreferences: (preferences: Record<string, unknown>) => ask({ preferences }),
    setAgentHooks: (agentHooks: boolean) => ask({ agentHooks }),
    resetPreferences: () => ask({ reset: true }),
    command: (command: string) => ask({ command }),
    previewSound: () => ask({ previewSound: true }),
    subscribePreferences: (handler: (p: IslandPreferences) => void) =>
      desktop ? listen('island-preferences', ({ payload }) => handler(payload as IslandPreferences)) : nothing(),
    subscribeSettings: (handler: () => void) => (desktop ? listen('island-settings', () => handler()) : nothing()),
  };
}

/** Whether the brief is due: switched on, not yet started today, and its time has come. */
export function morningBriefDue(preferences: IslandPreferences | null, now: Date, lastDate: string | null): boolean {
  if (preferences?.available !== true || preferences.agentMorningBrief !== true) return false;
  const pad = (n: number) => String(n).padStart(2, '0');
  const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  if (lastDate === today) return false;
  const time =
    typeof preferences.agentMorningBriefTime === 'string' && preferences.agentMorningBriefTime !== ''
      ? preferences.agentMorningBriefTime
      : '09:00';
  const [h, m] = time.split(':').map(Number);
  return now.getHours() * 60 + now.getMinutes() >= h * 60 + m;
}

/**
 * Checks every minute; `start` tries to run the brief on the selected
 * assistant at that time and tells whether it started (it does not with the
 * built-in one).
 */
export function startMorningBriefScheduler(deps: {
  client: ReturnType<typeof islandPreferencesClient>;
  start: (now: Date) => boolean;
  storage?: () => Storage;
  now?: () => Date;
}): () => void {
  const storage = deps.storage ?? (() => localStorage);
  const now = deps.now ?? (() => new Date());
  let latest: IslandPreferences | null = null;
  let startedToday: string | null = null;
  deps.client.preferences().then(
    (p) => (latest = p),
    () => undefined,
  );
  const unsubscribe = deps.client.subscribePreferences((p) => (latest = p));
  const check = () => {
    const time = now();
    let stored: string | null = null;
    try {
      stored = storage().getItem(MORNING_BRIEF_KEY);
    } catch {
      stored = null;
    }
    const today = `${time.getFullYear()}-${String(time.getMonth() + 1).padStart(2, '0')}-${String(time.getDate()).padStart(2, '0')}`;
    if (startedToday === today || !morningBriefDue(latest, time, stored)) return;
    if (!deps.start(time)) return;
    startedToday = today;
    try {
      storage().setItem(MORNING_BRIEF_KEY, today);
    } catch {
      // the page's own memory still keeps it to once today
    }
  };
  const timer = setInterval(check, MORNING_BRIEF_CHECK_MS);
  return () => {
    clearInterval(timer);
    void unsubscribe.then(
      (stop) => stop(),
      () => undefined,
    );
  };
}
