// An in-memory reminders store answering `reminders_request` the way the core
// does: "read" gives the reminders of every list, "save" finds its reminder by
// id or else by the client id it was created with and writes only the fields
// that differ from `previousFields`, "delete" removes by id.
import type { RemindersClient } from '../service';
import type { ReminderRecord, RemoteList } from '../types';

export interface FakeReminders extends RemindersClient {
  lists: RemoteList[];
  reminders: Map<string, ReminderRecord>;
  calls: { action: string; payload: Record<string, unknown> }[];
  add: (fields: Partial<ReminderRecord> & { id: string; listId: string }) => ReminderRecord;
}

const FIELDS = ['title', 'notes', 'due', 'priority', 'completed', 'remindAt', 'recurrenceRules'] as const;

export function createFakeReminders(lists: RemoteList[]): FakeReminders {
  const reminders = new Map<string, ReminderRecord>();
  const calls: FakeReminders['calls'] = [];
  let next = 0;
  const add: FakeReminders['add'] = (fields) => {
    const record: ReminderRecord = {
      externalId: `ext-${fields.id}`,
      title: '',
      notes: '',
      due: null,
      priority: 0,
      completed: false,
      remindAt: null,
      clientId: null,
      recurrenceRules: [],
      ...fields,
    };
    reminders.set(record.id, record);
    return record;
  };
  const save = (payload: Record<string, unknown>): ReminderRecord => {
    const byClient = [...reminders.values()].find((r) => r.clientId !== null && r.clientId === payload.clientId);
    const target = typeof payload.id === 'string' ? reminders.get(payload.id) : byClient;
    if (typeof payload.id === 'string' && !target) throw new Error('提醒事项已被移动或删除，请刷新后重试');
    const record: ReminderRecord = target
      ? { ...target }
      : add({ id: `rem${(next += 1)}`, listId: payload.listId as string, clientId: payload.clientId as string });
    const previous = payload.previousFields as Record<string, unknown> | null;
    for (const field of FIELDS) {
      if (!(field in payload)) continue;
      if (target && previous && JSON.stringify(previous[field]) === JSON.stringify(payload[field])) continue;
      (record as unknown as Record<string, unknown>)[field] = payload[field];
    }
    reminders.set(record.id, record);
    return record;
  };
  return {
    lists,
    reminders,
    calls,
    add,
    request: <T>(action: string, payload: unknown): Promise<T> => {
      const body = (payload ?? {}) as Record<string, unknown>;
      calls.push({ action, payload: body });
      let answer: unknown;
      if (action === 'status') answer = { available: true, authorized: true, denied: false };
      else if (action === 'connect') answer = { lists };
      else if (action === 'read') answer = [...reminders.values()];
      else if (action === 'save') {
        try {
          answer = save(body);
        } catch (error) {
          return Promise.reject(error);
        }
      } else if (action === 'delete') {
        reminders.delete(body.id as string);
        answer = null;
      } else return Promise.reject(new Error('未知的提醒事项操作'));
      return Promise.resolve(structuredClone(answer) as T);
    },
  };
}
