import { describe, expect, it } from 'vitest';
import type { Scope } from '../viewStore';
import { createBlockActions, defaultDuration } from './blockActions';
import { expandLocalRepeats } from './localRepeats';
import { blockRig, writable } from './testing';
import type { TimeBlock } from './timeBlock';

function actionsRig(blocks: TimeBlock[] = [], chosen: Scope | null = 'this') {
  const rig = blockRig({ blocks, connections: { google: writable('me@example.com', 'work') } });
  const asked: { scopes: Scope[] }[] = [];
  const changes: number[] = [];
  rig.store.subscribe(() => changes.push(1));
  let n = 0;
  const actions = createBlockActions({
    store: rig.store,
    save: rig.save,
    newId: () => `made-${++n}`,
    now: rig.now,
    newBlockTitle: () => 'New event',
    async confirmRecurring(request, run) {
      asked.push({ scopes: request.scopes });
      if (!chosen) return false;
      await run(chosen, false);
      return true;
    },
    writeSeries: () => Promise.resolve(),
    staged: () => undefined,
    failed: () => undefined,
  });
  return { ...rig, actions, asked, changes };
}

describe('creating a block', () => {
  it.each<[string, number, boolean, number | undefined, number, [number, number]]>([
    ['at 09:00 for the default length', 540, false, undefined, 30, [540, 570]],
    ['at 23:50 ends at midnight', 1430, false, undefined, 30, [1430, 1440]],
    ['all day covers the whole day', 600, true, undefined, 30, [0, 1440]],
    ['with an end given', 540, false, 700, 30, [540, 700]],
    ['with an unknown stored length, 15 minutes', 540, false, undefined, 45, [540, 555]],
  ])('%s', (_name, minutes, allDay, end, stored, [startMin, endMin]) => {
    const rig = actionsRig();
    rig.store.setState({ defaultDurationMin: stored });
    const id = rig.actions.createBlock('2026-05-04', minutes, allDay, end);
    expect(rig.block(id)).toMatchObject({
      title: 'New event',
      category: 'focus',
      date: '2026-05-04',
      startMin,
      endMin,
    });
  });

  it.each([
    [15, 15],
    [30, 30],
    [60, 60],
    [90, 90],
    [120, 120],
    [45, 15],
    ['30', 15],
  ])('a stored default of %s counts as %i', (value, minutes) => {
    expect(defaultDuration(value)).toBe(minutes);
  });
});

describe('moving a block', () => {
  const plain: TimeBlock = {
    id: 'b1',
    title: 'Read',
    date: '2026-05-04',
    startMin: 540,
    endMin: 600,
    category: 'focus',
    status: 'confirmed',
  };
  const target = { date: '2026-05-05', startMin: 600, endMin: 660 };

  it('moves a local block in the workspace without any command', async () => {
    const rig = actionsRig([plain]);
    await rig.actions.moveBlock('b1', target);
    expect(rig.block('b1')).toMatchObject(target);
    expect(rig.commands).toEqual([]);
  });

  it('writes a bound block with its new time', async () => {
    const rig = actionsRig([
      {
        ...plain,
        calendarProvider: 'google',
        calendarId: 'work',
        remoteAccount: 'me@example.com',
        remoteEventId: 'e1',
      },
    ]);
    await rig.actions.moveBlock('b1', target);
    expect(rig.commands[0].args.input).toMatchObject({
      eventId: 'e1',
      start: '2026-05-05T10:00:00.000Z',
      colorId: '9',
    });
    expect(rig.block('b1')).toMatchObject({
      ...target,
      remoteSync: 'synced',
      remoteMoveFrom: [{ date: '2026-05-04', startMin: 540, endMin: 600 }],
    });
  });

  it.each<[Scope, string, Scope[], number]>([
    ['this', '2026-05-06', ['this', 'following', 'all'], 2],
    ['following', '2026-05-06', ['this', 'following', 'all'], 2],
    ['all', '2026-05-04', ['this', 'all'], 1],
  ])(
    'an occurrence of a local series asks its scope; "%s" is one change of the workspace',
    async (scope, date, offered, count) => {
      const rig = actionsRig([{ ...plain, repeat: 'day' }], scope);
      await rig.actions.moveBlock(`b1:repeat:${date}`, target);
      expect(rig.asked).toEqual([{ scopes: offered }]);
      expect(rig.changes).toHaveLength(1);
      expect(rig.store.getState().blocks).toHaveLength(count);
      expect(rig.commands).toEqual([]);
    },
  );

  it('a cancelled scope dialog changes nothing', async () => {
    const rig = actionsRig([{ ...plain, repeat: 'day' }], null);
    await rig.actions.moveBlock('b1:repeat:2026-05-06', target);
    expect(rig.changes).toHaveLength(0);
  });
});

describe('deleting a block', () => {
  const daily: TimeBlock = {
    id: 's1',
    title: 'Stand-up',
    date: '2026-05-04',
    startMin: 540,
    endMin: 555,
    category: 'meeting',
    status: 'confirmed',
    repeat: 'day',
  };
  const shownDates = (rig: ReturnType<typeof actionsRig>) =>
    expandLocalRepeats(rig.store.getState().blocks as TimeBlock[], '2026-05-04', '2026-05-08').map((b) => b.date);

  it.each<[Scope | null, string, Scope[], string[]]>([
    ['this', '2026-05-06', ['this', 'following', 'all'], ['2026-05-04', '2026-05-05', '2026-05-07', '2026-05-08']],
    ['following', '2026-05-06', ['this', 'following', 'all'], ['2026-05-04', '2026-05-05']],
    ['all', '2026-05-06', ['this', 'following', 'all'], []],
    ['this', '2026-05-04', ['this', 'all'], ['2026-05-05', '2026-05-06', '2026-05-07', '2026-05-08']],
    [
      null,
      '2026-05-06',
      ['this', 'following', 'all'],
      ['2026-05-04', '2026-05-05', '2026-05-06', '2026-05-07', '2026-05-08'],
    ],
  ])(
    'of a local series occurrence asks its scope; "%s" on %s leaves its other occurrences',
    async (scope, date, offered, left) => {
      const rig = actionsRig([daily], scope);
      await rig.actions.deleteBlock(`s1:repeat:${date}`);
      expect(rig.asked).toEqual([{ scopes: offered }]);
      expect(shownDates(rig)).toEqual(left);
      expect(rig.changes).toHaveLength(scope ? 1 : 0);
    },
  );

  it('removes a plain block at once, unlinking its task', async () => {
    const rig = actionsRig([{ ...daily, id: 'b1', repeat: undefined }]);
    rig.store.setState({ tasks: [{ id: 't1', title: 'Stand-up', blockId: 'b1' } as never] });
    await rig.actions.deleteBlock('b1');
    expect(rig.asked).toEqual([]);
    expect(rig.store.getState().blocks).toEqual([]);
    expect(rig.store.getState().tasks[0]).not.toHaveProperty('blockId');
  });
});
