// An in-memory task service that answers the engine's requests the way the
// core's task requests do: a complete snapshot, version-checked saves, creates
// that are not repeated for an operation id seen before, and (Todoist)
// sections and projects made from workspace projects.
import type { TaskServiceClient } from '../service';
import type { RemoteItem, RemoteList, RemoteSection, TaskProvider, TaskSnapshot } from '../types';

export interface FakeTaskService extends TaskServiceClient {
  lists: RemoteList[];
  sections: RemoteSection[];
  items: Map<string, RemoteItem>;
  calls: { action: string; payload: Record<string, unknown> }[];
  /** The account a "connect" signs in to. */
  account: string;
  /** The next change fails: carried out with its reply lost, or never reaching the service. */
  failNext: (how: 'lost-reply' | 'unreachable') => void;
  add: (item: Partial<RemoteItem> & { id: string; listId: string }) => RemoteItem;
  edit: (id: string, fields: Partial<RemoteItem>) => void;
}

export function createFakeTaskService(lists: RemoteList[]): FakeTaskService {
  const items = new Map<string, RemoteItem>();
  const created = new Map<string, string>();
  const exported = new Map<string, RemoteList>();
  const calls: FakeTaskService['calls'] = [];
  let version = 0;
  let failing: 'lost-reply' | 'unreachable' | null = null;
  const stamp = () => `v${(version += 1)}`;

  const add: FakeTaskService['add'] = (fields) => {
    const item: RemoteItem = { title: '', notes: '', priority: 0, completed: false, version: stamp(), ...fields };
    items.set(item.id, item);
    return item;
  };

  const save = (payload: Record<string, unknown>): RemoteItem => {
    const value = payload.value as Pick<RemoteItem, 'title' | 'notes' | 'due' | 'priority' | 'completed' | 'remindAt'>;
    const operationId = payload.operationId as string;
    if (typeof payload.id === 'string') {
      const current = items.get(payload.id);
      if (!current) throw new Error('Task changed or was deleted; refresh before trying again');
      if ((payload.previous as RemoteItem).version !== current.version)
        throw new Error('Task changed remotely; refresh before trying again');
      const next = { ...current, ...value, listId: payload.listId as string, version: stamp() };
      items.set(next.id, next);
      return next;
    }
    const known = created.get(operationId);
    if (known && items.has(known)) return items.get(known)!;
    const item = add({
      ...value,
      id: `r${items.size + 100}`,
      listId: payload.listId as string,
      clientId: payload.clientId as string,
    });
    created.set(operationId, item.id);
    return item;
  };

  const service: FakeTaskService = {
    account: 'acct',
    lists,
    sections: [],
    items,
    calls,
    add,
    edit: (id, fields) => items.set(id, { ...items.get(id)!, ...fields, version: stamp() }),
    failNext: (how) => {
      failing = how;
    },
    request: <T>(_provider: TaskProvider, action: string, payload: unknown): Promise<T> => {
      const body = payload as Record<string, unknown>;
      calls.push({ action, payload: body });
      if (failing === 'unreachable' && action !== 'read') {
        failing = null;
        return Promise.reject(new Error('network unreachable'));
      }
      let answer: unknown;
      if (action === 'read') {
        const snapshot: TaskSnapshot = {
          full: true,
          items: [...items.values()],
          lists: service.lists,
          cursor: 'c1',
          sections: service.sections,
        };
        answer = snapshot;
      } else if (action === 'save') {
        answer = save(body);
      } else if (action === 'connect') {
        answer = { account: service.account, label: `${service.account}@example.com`, lists };
      } else if (action === 'create-project') {
        const operationId = body.operationId as string;
        let list = exported.get(operationId);
        if (!list) {
          list = { id: `p${exported.size + 1}`, title: body.title as string, writable: true, isInbox: false };
          exported.set(operationId, list);
          service.lists.push(list);
        }
        answer = list;
      } else if (action === 'disconnect') {
        answer = null;
      } else if (action === 'delete') {
        const current = items.get(body.id as string);
        if (current && (body.previous as RemoteItem).version !== current.version) {
          return Promise.reject(new Error('Task changed remotely; refresh before trying again'));
        }
        items.delete(body.id as string);
        answer = null;
      } else {
        return Promise.reject(new Error('Unknown task operation'));
      }
      if (failing === 'lost-reply' && action !== 'read') {
        failing = null;
        return Promise.reject(new Error('connection reset'));
      }
      return Promise.resolve(structuredClone(answer) as T);
    },
  };
  return service;
}
