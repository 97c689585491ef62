// Writes of one provider event run one after another, and each sends the
// newest version tag this window knows for the event. The view may still show
// the event as it was before our last write (the reload has not come yet);
// its tag is then one we already replaced, and the newer one is sent. A tag
// we never saw means someone else changed the event: it is sent as it is, so
// the provider decides on the conflict.

export interface EventQueueKey {
  provider: string;
  calendarId: string;
  eventId: string;
  account: string | null;
}

interface Versions {
  known: Set<string>;
  latest: string | undefined;
}

const keyText = (key: EventQueueKey) =>
  JSON.stringify([key.provider, key.calendarId, key.eventId, (key.account ?? '').toLowerCase()]);

export function createEventWriteQueue() {
  const chains = new Map<string, Promise<unknown>>();
  const versions = new Map<string, Versions>();

  return {
    /** Runs `task` once every earlier write of the same event has ended. */
    run<T>(key: EventQueueKey, task: () => Promise<T>): Promise<T> {
      const text = keyText(key);
      const previous = chains.get(text) ?? Promise.resolve();
      const result = previous.then(task, task);
      const settled = result.then(
        () => undefined,
        () => undefined,
      );
      chains.set(text, settled);
      void settled.then(() => {
        if (chains.get(text) === settled) chains.delete(text);
      });
      return result;
    },

    /** Resolves once the writes of the event queued so far have ended. */
    idle(key: EventQueueKey): Promise<void> {
      return (chains.get(keyText(key)) ?? Promise.resolve()).then(() => undefined);
    },

    /** The tag to send for an event shown with `current`. */
    tagToSend(key: EventQueueKey, current: string | undefined): string | undefined {
      const text = keyText(key);
      const entry = versions.get(text);
      if (current !== undefined && entry?.known.has(current)) return entry.latest;
      versions.set(text, { known: new Set(current === undefined ? [] : [current]), latest: current });
      return current;
    },

    /** The tag a write answered with becomes the newest known one. */
    remember(key: EventQueueKey, tag: string | undefined): void {
      if (tag === undefined) return;
      const text = keyText(key);
      const entry = versions.get(text) ?? { known: new Set<string>(), latest: undefined };
      entry.known.add(tag);
      entry.latest = tag;
      versions.set(text, entry);
    },
  };
}

export type EventWriteQueue = ReturnType<typeof createEventWriteQueue>;
