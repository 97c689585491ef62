// A block-write rig for tests: the real store, guard, audit and wrappers over
// a client that records every command and answers as the test says.
import { calendarAuditGuard, proposalBlockChecks } from '../../agent/calendarAudit';
import { createCalendarGuard } from '../../workspace/calendarGuard';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import type { CalendarClient } from '../client';
import { setConnection } from '../connections';
import type { Connection, Provider, RemoteEvent } from '../types';
import { formOf } from './blockActions';
import { createBlockSave } from './blockSave';
import { createEventWrites } from './eventWrites';
import { createRetryQueue } from './retryQueue';
import type { TimeBlock } from './timeBlock';
import { blockFailureText } from './writeErrors';

export interface Command {
  name: 'save' | 'remove' | 'get';
  args: Record<string, unknown>;
}

export const writable = (account: string, ...ids: string[]): Connection => ({
  enabled: true,
  account,
  canWrite: true,
  selectedIds: ids,
  calendars: ids.map((id) => ({
    id,
    title: id,
    color: null,
    source: null,
    timeZone: null,
    primary: false,
    writable: true,
  })),
});

/** A timed event of the Google calendar "work" on 5 May 2026, 09:00–09:30 UTC, with the given fields over it. */
export function googleEvent(fields: Partial<RemoteEvent> = {}): RemoteEvent {
  return {
    id: 'google:work:e1',
    eventId: 'e1',
    provider: 'google',
    calendarId: 'work',
    calendarTitle: 'Work',
    title: 'Standup',
    start: '2026-05-05T09:00:00Z',
    end: '2026-05-05T09:30:00Z',
    allDay: false,
    ...fields,
  };
}

export function savedEvent(input: Record<string, unknown>, eventId: string): RemoteEvent {
  return {
    id: `${String(input.provider)}:${String(input.calendarId)}:${eventId}`,
    eventId,
    provider: String(input.provider),
    calendarId: String(input.calendarId),
    calendarTitle: String(input.calendarId),
    title: String(input.title),
    start: String(input.start),
    end: String(input.end),
    allDay: input.allDay === true,
  };
}

export function blockRig(options: { blocks?: TimeBlock[]; connections?: Partial<Record<Provider, Connection>> } = {}) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    ready: true,
    blocks: options.blocks ?? [],
  });
  for (const [provider, connection] of Object.entries(options.connections ?? {}))
    setConnection(store, provider as Provider, connection);
  const commands: Command[] = [];
  let nextEvent = 0;
  // Each command waits for the test's answer when `hold` is set, else answers at once.
  const held: { command: Command; answer: (value?: unknown) => void; fail: (error: unknown) => void }[] = [];
  let hold = false;
  const respond = <T>(command: Command, answer: () => T): Promise<T> => {
    commands.push(command);
    if (!hold) return Promise.resolve().then(answer);
    return new Promise<T>((resolve, reject) =>
      held.push({ command, answer: (value) => resolve((value as T) ?? answer()), fail: reject }),
    );
  };
  let failWith: Error | null = null;
  const client: Pick<CalendarClient, 'save' | 'remove' | 'get'> = {
    save: (input, account, audit) =>
      respond({ name: 'save', args: { input, account, ...audit } }, () => {
        if (failWith) throw failWith;
        return savedEvent(input as unknown as Record<string, unknown>, input.eventId ?? `event-${++nextEvent}`);
      }),
    remove: (target, recurrence, account, audit) =>
      respond({ name: 'remove', args: { ...target, recurrence, account, ...audit } }, () => {
        if (failWith) throw failWith;
        return null;
      }),
    get: (provider, calendarId, eventId, account) =>
      respond({ name: 'get', args: { provider, calendarId, eventId, account } }, () => null),
  };
  let now = 1_000_000;
  let created = 0;
  const guard = createCalendarGuard(store);
  const writes = createEventWrites({
    client,
    guard,
    audit: calendarAuditGuard(store),
    persist: () => Promise.resolve(),
    translate: (error) => blockFailureText(error) ?? String((error as Error).message ?? error),
  });
  const syncErrors: string[] = [];
  const retry = createRetryQueue({
    now: () => now,
    blocks: () => store.getState().blocks,
    writing: (id) => save.writing(id),
    retry: (block) => save.saveTaskCalendarBlock(formOf(block), block.id, { retry: true }),
  });
  const save = createBlockSave({
    store,
    client,
    writes,
    guard,
    audit: calendarAuditGuard(store),
    proposals: proposalBlockChecks(store),
    persist: () => Promise.resolve(),
    zone: () => 'UTC',
    now: () => now,
    newId: () => `block-new-${++created}`,
    newCreateId: () => `mark${++created}`,
    translate: (error) => blockFailureText(error) ?? String((error as Error).message ?? error),
    bumpSync: () => undefined,
    setSyncError: (text) => syncErrors.push(text),
    dropShownEvent: () => undefined,
    report: { failed: (id, error) => retry.failed(id, error), succeeded: (id) => retry.succeeded(id) },
  });
  return {
    store,
    save,
    writes,
    retry,
    guard,
    commands,
    held,
    syncErrors,
    block: (id: string) => store.getState().blocks.find((b) => b.id === id) as TimeBlock | undefined,
    hold: (on: boolean) => (hold = on),
    failWith: (error: Error | null) => (failWith = error),
    advance: (ms: number) => (now += ms),
    now: () => now,
  };
}

/** Lets every pending promise callback run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
