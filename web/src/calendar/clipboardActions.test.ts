import { describe, expect, it } from 'vitest';
import { removeBlock } from '../workspace/blocks';
import type { Block } from '../workspace/records';
import { createWorkspaceStore } from '../workspace/store';
import { createClipboardActions } from './clipboardActions';
import { blockItem } from './items';
import type { ExternalEvent } from './types';
import { createViewStore } from './viewStore';

const block = (id: string, fields: Partial<Block> = {}): Block => ({
  id,
  title: id,
  date: '2026-03-02',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});

function setup(blocks: Block[]) {
  const store = createWorkspaceStore();
  store.setState({ blocks });
  const view = createViewStore('UTC');
  const removedEvents: ExternalEvent[] = [];
  const actions = createClipboardActions({
    store,
    view,
    movable: () => new Set(),
    removeItem: async (item) => {
      if (item.kind === 'block') removeBlock(store, item.id);
      else if (item.event) removedEvents.push(item.event);
    },
  });
  const items = () => store.getState().blocks.map(blockItem);
  const summary = () => store.getState().blocks.map((b) => `${b.title} ${b.date} ${b.startMin}-${b.endMin}`);
  return { store, view, actions, items, summary, removedEvents };
}

describe('clipboard on the workspace', () => {
  it.each([
    [
      'copy, then paste on another day at a time',
      'copy',
      '2026-03-05',
      780,
      ['a 2026-03-02 540-600', 'b 2026-03-03 600-660', 'a 2026-03-05 780-840'],
    ],
    [
      'copy, then paste without a time',
      'copy',
      '2026-03-04',
      undefined,
      ['a 2026-03-02 540-600', 'b 2026-03-03 600-660', 'a 2026-03-04 540-600'],
    ],
    [
      'cut, then paste: the original is gone',
      'cut',
      '2026-03-06',
      600,
      ['b 2026-03-03 600-660', 'a 2026-03-06 600-660'],
    ],
  ] as const)('%s', (_name, how, date, minutes, expected) => {
    const { actions, items, summary, view } = setup([
      block('a'),
      block('b', { date: '2026-03-03', startMin: 600, endMin: 660 }),
    ]);
    actions[how]([items()[0]]);
    const id = actions.paste(date, minutes);
    expect(summary()).toEqual(expected);
    expect(view.get().selectedId).toBe(id);
    expect(id).not.toBe('a');
  });

  it('pastes several copies at once, shifted together', () => {
    const { actions, items, summary } = setup([
      block('a'),
      block('b', { date: '2026-03-03', startMin: 60, endMin: 90 }),
    ]);
    actions.copy(items());
    actions.paste('2026-03-09', 900);
    expect(summary().slice(2)).toEqual(['a 2026-03-09 540-600', 'b 2026-03-10 60-90']);
  });

  it('pastes nothing from an empty clipboard', () => {
    const { actions, summary, view } = setup([block('a')]);
    expect(actions.paste('2026-03-09', 600)).toBeNull();
    expect(summary()).toEqual(['a 2026-03-02 540-600']);
    expect(view.get().selectedId).toBeNull();
  });

  it('duplicates keep the details and the calendar, not the remote event, task or repeat', () => {
    const bound = block('bound', {
      title: 'Sync',
      startMin: 600,
      endMin: 645,
      category: 'meeting',
      projectId: 'p1',
      taskId: 't1',
      calendarProvider: 'google',
      calendarId: 'work',
      remoteEventId: 'ev-1',
      remoteAccount: 'me@example.com',
      location: 'Room 4',
      description: 'Agenda',
      alertMinutes: 15,
      repeat: 'week',
    });
    const { actions, items, store, view } = setup([bound]);
    const id = actions.duplicate(items());
    const copy = store.getState().blocks.find((b) => b.id === id)!;
    expect(copy).toMatchObject({
      title: 'Sync',
      date: '2026-03-02',
      startMin: 600,
      endMin: 645,
      category: 'meeting',
      projectId: 'p1',
      calendarProvider: 'google',
      calendarId: 'work',
      location: 'Room 4',
      description: 'Agenda',
      alertMinutes: 15,
    });
    for (const field of ['remoteEventId', 'remoteAccount', 'taskId', 'repeat'])
      expect(copy, field).not.toHaveProperty(field);
    expect(view.get().selectedId).toBe(id);
  });

  it('a cut provider event goes through the event delete', () => {
    const { actions, removedEvents, view } = setup([]);
    const event = {
      id: 'e',
      sourceId: 'e',
      provider: 'google',
      calendarId: 'work',
      date: '2026-03-02',
    } as ExternalEvent;
    actions.cut([
      {
        id: 'e',
        kind: 'external',
        title: 'E',
        date: '2026-03-02',
        startMin: 0,
        endMin: 60,
        allDay: false,
        color: '',
        movable: true,
        event,
      },
    ]);
    expect(removedEvents).toEqual([event]);
    expect(view.get().clipboard).toHaveLength(1);
  });
});
