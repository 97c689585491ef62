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
    const unknown = 'This computer has no record of adding these; delete them in the calendar.';
    expect(send({ action: 'undo', ids }).error).toBe(unknown);
    expect(send({ action: 'undo', ids: ['block:elsewhere'] }).error).toBe(unknown);
  });

  it('times blocks from the found items: a late end gets an hour, a task block is rounded to quarters', () => {
    const { store, send } = setup();
    const ack = send({
      action: 'create',
      items: [
        {
          kind: 'event',
          title: 'Stand-up',
          date: ' 2026-03-02 ',
          start: '09:00',
          end: '08:00',
          notes: '',
          location: null,
        },
        { kind: 'event', title: 'Offsite', date: '2026-03-03', start: '', end: null },
        { kind: 'task', title: 'Write notes', date: '2026-03-02', start: '10:07', notes: `  ${'n'.repeat(4001)}  ` },
        { kind: 'task', title: 'Late one', date: '2026-03-02', start: '23:59' },
      ],
    });
    expect(ack.error).toBeNull();
    const { blocks, tasks } = store.getState();
    expect(blocks.map((b) => [b.title, b.date, b.startMin, b.endMin, b.allDay ?? false, b.kind])).toEqual([
      ['Stand-up', '2026-03-02', 540, 600, false, 'event'],
      ['Offsite', '2026-03-03', 0, 1440, true, 'event'],
      ['Write notes', '2026-03-02', 615, 645, false, 'task'],
      ['Late one', '2026-03-02', 1425, 1440, false, 'task'],
    ]);
    expect(blocks[0].description).toBeUndefined();
    expect(tasks.map((t) => [t.title, t.hours, t.notes?.length ?? 0])).toEqual([
      ['Write notes', 0, 4000],
      ['Late one', 0, 0],
    ]);
    expect(ack.ids).toEqual([
      `block:${blocks[0].id}`,
      `block:${blocks[1].id}`,
      `task:${tasks[0].id}`,
      `block:${blocks[2].id}`,
      `task:${tasks[1].id}`,
      `block:${blocks[3].id}`,
    ]);
  });

  it('cuts texts by UTF-16 units without splitting a character, and gives a task block no empty project', () => {
    const { store, send } = setup();
    const cat = '\u{1F431}'; // two UTF-16 units
    const ack = send({
      action: 'create',
      items: [
        { kind: 'task', title: cat.repeat(150), date: '2026-03-02', start: '10:00', location: 'x' },
        { kind: 'event', title: `a${cat.repeat(150)}`, date: '2026-03-02', location: `b${cat.repeat(300)}` },
      ],
    });
    expect(ack.error).toBeNull();
    const { blocks, tasks } = store.getState();
    expect(tasks[0].title).toBe(cat.repeat(100));
    expect(blocks.map((b) => [b.title.length, typeof b.location === 'string' ? b.location.length : 0])).toEqual([
      [200, 0], // the task's block: a task keeps no location
      [199, 499], // the 200th and 500th units would have been half a character
    ]);
    expect(blocks[1].title).toBe(`a${cat.repeat(99)}`);
    expect('projectId' in blocks[0]).toBe(false);
  });

  it('undoes only what an earlier write returned, and what still exists of it', () => {
    const { store, send } = setup();
    const mine = send({ action: 'create', items: plan.slice(0, 2) });
    // The user's own block, never written by the screen cat.
    const own = send({ action: 'create', items: [{ kind: 'event', title: 'Mine', date: '2026-12-22' }] });
    localStorage.setItem(
      SCREEN_CAT_ADDED_KEY,
      JSON.stringify(
        Object.fromEntries(
          Object.entries(JSON.parse(localStorage.getItem(SCREEN_CAT_ADDED_KEY)!) as Record<string, string>).filter(
            ([k]) => !own.ids.includes(k),
          ),
        ),
      ),
    );
    const unknown = 'This computer has no record of adding these; delete them in the calendar.';
    expect(send({ action: 'undo', ids: [...mine.ids, ...own.ids] }).error).toBe(unknown);
    expect(send({ action: 'undo', ids: [] }).error).toBe(unknown);
    expect(send({ action: 'undo', ids: [mine.ids[0], 7] }).error).toBe(unknown);
    expect(store.getState().blocks).toHaveLength(3);

    // One of the two was deleted meanwhile: the other goes, the user's stays.
    removeBlock(store, mine.ids[0].slice('block:'.length));
    expect(send({ action: 'undo', ids: mine.ids })).toMatchObject({ error: null, ids: [] });
    expect(store.getState().blocks.map((b) => b.title)).toEqual(['Mine']);
    expect(send({ action: 'undo', ids: mine.ids }).error).toBe(unknown);
  });

  it('answers in Chinese with the product texts', () => {
    const store = createWorkspaceStore();
    const deps = { store, storage: localStorage, locale: () => 'zh' as const };
    expect(handleScreenCatAction(deps, { requestId: 'r', action: 'create', items: plan }).error).toBe(
      '屏幕小猫插件没有开启',
    );
    store.setState({
      plugins: installPlugin(store.getState().plugins, 'zarp.screen-cat', ['screen.read'], 'macos', 0),
    });
    const answers = [
      handleScreenCatAction(deps, { requestId: 'r', action: 'create', items: [] }).error,
      handleScreenCatAction(deps, { requestId: 'r', action: 'undo', ids: ['task:x'] }).error,
      handleScreenCatAction(deps, { requestId: 'r', action: 'move' }).error,
    ];
    expect(answers).toEqual([
      '识别出的日程格式不对，没有加入',
      '这台电脑上没有这次加入的记录，请在日历里手动删除',
      '不支持的操作',
    ]);
  });
});
