// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { removeBlock, renameBlock } from '../workspace/blocks';
import { createWorkspaceStore } from '../workspace/store';
import { installPlugin, setPluginEnabled } from './host';
import { SCREEN_CAT_ADDED_KEY, handleScreenCatAction, type ScreenCatRequest } from './screenCat';

function setup() {
  const store = createWorkspaceStore();
  store.setState({ plugins: installPlugin(store.getState().plugins, 'zarp.screen-cat', ['screen.read'], 'macos', 0) });
  let changes = 0;
  store.subscribe(() => (changes += 1));
  const deps = { store, storage: localStorage, locale: () => 'en' as const };
  let n = 0;
  const send = (request: Omit<ScreenCatRequest, 'requestId'>) =>
    handleScreenCatAction(deps, { requestId: `r${++n}`, ...request });
  return { store, send, changes: () => changes };
}

const plan = [
  { kind: 'event', title: '  Dentist  ', date: '2026-12-20', start: '09:30', end: '09:00', location: 'Main St' },
  { kind: 'event', title: 'Holiday', date: '2026-12-24' },
  { kind: 'task', title: 'Send slides', date: '2026-12-21', start: '14:10', end: '15:40', notes: 'v2' },
  { kind: 'task', title: 'Call back' },
];

beforeEach(() => localStorage.clear());

describe('the screen cat', () => {
  it('adds a plan in one change and takes it back in one change', () => {
    const { store, send, changes } = setup();
    const ack = send({ action: 'create', items: plan });
    expect(ack.error).toBeNull();
    expect(changes()).toBe(1);
    const { blocks, tasks } = store.getState();
    expect(blocks.map((b) => [b.title, b.startMin, b.endMin, b.category, b.kind, b.allDay ?? false])).toEqual([
      ['Dentist', 570, 630, 'meeting', 'event', false], // an end before the start: one hour
      ['Holiday', 0, 1440, 'meeting', 'event', true],
      ['Send slides', 855, 945, 'focus', 'task', false], // 14:15, 1.5 h
    ]);
    expect(blocks[0].location).toBe('Main St');
    expect(tasks.map((t) => [t.title, t.hours, t.inboxStage, t.due ?? null])).toEqual([
      ['Send slides', 1.5, '待办', '2026-12-21'],
      ['Call back', 0, '待办', null],
    ]);
    expect(blocks[2].taskId).toBe(tasks[0].id);
    expect(ack.ids).toHaveLength(5);
    expect(Object.keys(JSON.parse(localStorage.getItem(SCREEN_CAT_ADDED_KEY)!) as object)).toEqual(ack.ids);

    expect(send({ action: 'undo', ids: ack.ids })).toMatchObject({ error: null, ids: [] });
    expect(changes()).toBe(2);
    expect([store.getState().blocks, store.getState().tasks]).toEqual([[], []]);
  });

  it('refuses a malformed plan as a whole, and anything while the plugin is off', () => {
    const { store, send } = setup();
    const malformed = 'The items found were malformed, so nothing was added.';
    const plans: unknown[] = [
      Array.from({ length: 21 }, () => ({ kind: 'task', title: 'x' })),
      [],
      [{ kind: 'event', title: 'No date', start: '10:00' }],
      [{ kind: 'task', title: 'x', date: '2026-02-30' }],
      [{ kind: 'task', title: 'x', date: '2026-02-03', end: '10:00' }],
      [{ kind: 'task', title: 'x', date: '2026-02-03', start: '24:00' }],
      [{ kind: 'task', title: '   ' }],
      [
        { kind: 'task', title: 'ok' },
        { kind: 'note', title: 'x' },
      ],
    ];
    for (const items of plans) expect(send({ action: 'create', items })).toMatchObject({ error: malformed, ids: [] });
    expect(store.getState().tasks).toEqual([]);
    expect(send({ action: 'rename', items: plan }).error).toBe('Unsupported action.');

    store.setState({ plugins: setPluginEnabled(store.getState().plugins, 'zarp.screen-cat', false, 1) });
    expect(send({ action: 'create', items: plan })).toMatchObject({ error: 'The screen cat plugin is off.' });
    expect(store.getState().tasks).toEqual([]);
  });

  it('does not undo what was changed since, forgets what is gone, and knows nothing it did not add', () => {
    const { store, send } = setup();
    const { ids } = send({ action: 'create', items: plan.slice(0, 2) });
    const [first, second] = store.getState().blocks;
    renameBlock(store, first.id, 'Dentist (moved)');
    expect(send({ action: 'undo', ids }).error).toBe('These items were changed since, so they were not undone.');
    expect(store.getState().blocks).toHaveLength(2);

    removeBlock(store, first.id);
    removeBlock(store, second.id);
    expect(send({ action: 'undo', ids }).error).toBe('These items are already gone.');
    const unknown = 'This Mac has no record of adding these; delete them in the calendar.';
    expect(send({ action: 'undo', ids }).error).toBe(unknown);
    expect(send({ action: 'undo', ids: ['block:elsewhere'] }).error).toBe(unknown);
  });
});
