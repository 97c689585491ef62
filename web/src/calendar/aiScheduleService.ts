// The scheduled agent automations shown on calendar days, read through the
// `ai_schedules` command at most once a minute unless forced.
import { readSchedules, type AiSchedule } from './aiSchedules';

const READ_INTERVAL_MS = 60_000;

export function createAiScheduleService(read: () => Promise<unknown>, now: () => number = Date.now) {
  let schedules: AiSchedule[] = [];
  let lastRead = -Infinity;
  let reading = false;
  const listeners = new Set<() => void>();
  return {
    schedules: () => schedules,
    /** A failed read also waits a minute before the next one. */
    async load(force = false): Promise<void> {
      if (reading || (!force && now() - lastRead < READ_INTERVAL_MS)) return;
      reading = true;
      lastRead = now();
      try {
        schedules = readSchedules(await read());
        listeners.forEach((listener) => listener());
      } catch {
        // Nothing shown changes; the next trigger after a minute reads again.
      } finally {
        reading = false;
      }
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type AiScheduleService = ReturnType<typeof createAiScheduleService>;
