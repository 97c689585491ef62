import { describe, expect, it, vi } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import { createCalendarClient } from '../client';
import { createCalendarController } from '../controller';
import { calendarText } from '../texts';
import { emptyConnection, type RemoteEvent } from '../types';
import { googleEvent } from '../blocks/testing';
import { AuditRequestError, captureEventAudit, type EventBaseline } from './providerEventAudit';

const event = googleEvent;

const baseline = (fields: Partial<EventBaseline> = {}): EventBaseline => ({
  provider: 'google',
  calendarId: 'work',
  eventId: 'e1',
  title: 'Standup',
  start: '2026-05-05T09:00:00Z',
  end: '2026-05-05T09:30:00Z',
  allDay: false,
  ...fields,
});

const outcome = (kind: 'edit' | 'delete', seen: EventBaseline, now: RemoteEvent[]) => {
  try {
    captureEventAudit(kind, { auditId: 'a1', baseline: seen }, () => now)();
    return 'ok';
  } catch (error) {
    return error instanceof AuditRequestError ? `${error.code}${error.title ? ` ${error.title}` : ''}` : String(error);
  }
};

describe('the audit of an assistant’s provider event write', () => {
  it.each([
    ['the event is as confirmed', 'edit', baseline(), [event()], 'ok'],
    ['the same instant written another way', 'edit', baseline(), [event({ start: '2026-05-05T11:00:00+02:00' })], 'ok'],
    ['the same version tag', 'edit', baseline({ etag: '"1"' }), [event({ etag: '"1"', title: 'x' })], 'ok'],
    ['a new version tag', 'edit', baseline({ etag: '"1"' }), [event({ etag: '"2"' })], 'PROPOSAL_CONFLICT Standup'],
    ['moved', 'edit', baseline(), [event({ start: '2026-05-05T10:00:00Z' })], 'PROPOSAL_CONFLICT Standup'],
    ['renamed', 'delete', baseline(), [event({ title: 'Retro' })], 'PROPOSAL_CONFLICT Standup'],
    ['gone before an edit', 'edit', baseline(), [], 'EDIT_MISSING'],
    ['gone before a delete', 'delete', baseline(), [event({ eventId: 'e2' })], 'DELETE_MISSING'],
    ['only in another calendar', 'delete', baseline(), [event({ calendarId: 'home' })], 'DELETE_MISSING'],
  ] as const)('%s: %s', (_name, kind, seen, now, expected) => {
    expect(outcome(kind, seen, [...now])).toBe(expected);
  });

  it('writes through the controller with the audit id and no version tag, and stops on a conflict', async () => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      connections: {
        google: {
          ...emptyConnection(),
          enabled: true,
          account: 'me@example.com',
          canWrite: true,
          selectedIds: ['work'],
          calendars: [
            { id: 'work', title: 'Work', color: null, source: null, timeZone: null, primary: true, writable: true },
          ],
        },
      },
    });
    const sent: Record<string, unknown>[] = [];
    const controller = createCalendarController(
      store,
      createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
        sent.push({ command, ...args });
        return { ...event(), etag: '"2"' } as T;
      }),
    );
    controller.view.set({ zone: 'UTC' });
    controller.showEvents([event({ etag: '"1"' })]);
    const item = () => controller.view.get().externalEvents[0];
    const audit = { auditId: 'audit-1', baseline: baseline({ etag: '"1"' }) };

    expect(await controller.writeEvent(item(), { title: 'Daily' }, audit)).toBe(true);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ command: 'calendar_save_event', auditId: 'audit-1' });
    expect((sent[0].input as Record<string, unknown>).etag).toBeUndefined();

    // Someone else changed the event after the proposal was confirmed.
    controller.showEvents([event({ etag: '"7"' })]);
    expect(await controller.writeEvent(item(), { title: 'Daily' }, audit)).toBe(false);
    expect(sent).toHaveLength(1);
    expect(controller.view.get().syncError).toBe(calendarText('proposal_conflict', { title: 'Standup' }));
    expect(calendarText('proposal_conflict', { title: 'Standup' }, 'zh')).toBe(
      '“Standup”在建议生成后已被修改。请重新生成建议，避免覆盖最新内容。',
    );
  });

  it('offers an assistant only this occurrence of a series', async () => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      connections: {
        google: {
          ...emptyConnection(),
          enabled: true,
          account: 'me@example.com',
          canWrite: true,
          selectedIds: ['work'],
          calendars: [
            { id: 'work', title: 'Work', color: null, source: null, timeZone: null, primary: true, writable: true },
          ],
        },
      },
    });
    const controller = createCalendarController(
      store,
      createCalendarClient(async <T>() => event() as T),
    );
    controller.view.set({ zone: 'UTC' });
    const occurrence = event({ recurringEventId: 's1', originalStartTime: '2026-05-05T09:00:00Z' });
    controller.showEvents([occurrence]);
    const writing = controller.writeEvent(
      controller.view.get().externalEvents[0],
      { title: 'x' },
      {
        auditId: 'a',
        baseline: baseline(),
      },
    );
    await vi.waitFor(() => expect(controller.view.get().scopeRequest).not.toBeNull());
    expect(controller.view.get().scopeRequest).toMatchObject({ scopes: ['this'], reversibleOnly: true });
    controller.view.get().scopeRequest!.cancel(false);
    expect(await writing).toBe(false);
  });
});
