import { describe, expect, it } from 'vitest';
import type { DayItems, ViewItem } from './items';
import { marqueeSelection, rectBetween, touches, type Rect } from './marquee';
import { arrowTarget, effectiveSelection, overlapMinutes, tabTarget } from './selection';

const rect = (left: number, top: number, right: number, bottom: number): Rect => ({ left, top, right, bottom });

describe('marquee hit test', () => {
  const marquee = rectBetween({ x: 200, y: 300 }, { x: 100, y: 100 });

  it('spans the two points whichever way the pointer went', () => {
    expect(marquee).toEqual(rect(100, 100, 200, 300));
  });

  it.each([
    ['a card inside', rect(120, 120, 180, 180), true],
    ['a card crossing the left edge', rect(50, 150, 110, 200), true],
    ['a card touching the bottom edge', rect(120, 300, 180, 340), true],
    ['a card above', rect(120, 20, 180, 99), false],
    ['a card to the right', rect(201, 120, 260, 180), false],
    ['a card covering the whole marquee', rect(0, 0, 400, 400), true],
    ['a card of zero width inside', rect(150, 150, 150, 200), false],
    ['a card of zero height inside', rect(120, 150, 180, 150), false],
  ])('%s: %s', (_name, card, hit) => {
    expect(touches(card, marquee)).toBe(hit);
  });

  const cards = [
    { id: 'a', rect: rect(0, 0, 50, 50) },
    { id: 'b', rect: rect(60, 0, 110, 50) },
    { id: 'c', rect: rect(0, 60, 50, 110) },
    { id: 'd', rect: rect(60, 60, 110, 110) },
  ];

  it.each([
    ['cards in page order, the last one selected', rect(40, 40, 70, 70), [], ['a', 'b', 'c', 'd'], 'd'],
    ['only the touched ones', rect(55, 0, 120, 20), [], ['b'], 'b'],
    [
      'after the base selection, without repeating it',
      rect(40, 40, 70, 70),
      ['c', 'x'],
      ['c', 'x', 'a', 'b', 'd'],
      'd',
    ],
    ['an empty marquee leaves the base', rect(200, 200, 210, 210), ['x'], ['x'], 'x'],
    ['nothing at all selects nothing', rect(200, 200, 210, 210), [], [], null],
  ])('%s', (_name, marq, base, ids, selectedId) => {
    expect(marqueeSelection(cards, marq, base)).toEqual({ ids, selectedId });
  });
});

const item = (id: string, date: string, startMin: number, endMin: number, allDay = false): ViewItem => ({
  id,
  kind: 'block',
  title: id,
  date,
  startMin,
  endMin,
  allDay,
  color: '#000',
  movable: true,
});

const dates = ['2026-03-02', '2026-03-03', '2026-03-04', '2026-03-05'];
// Monday: an all-day item and two timed; Tuesday empty; Wednesday three timed; Thursday one all-day.
const monday = {
  allDay: [item('m0', dates[0], 0, 1440, true)],
  timed: [item('m2', dates[0], 600, 660), item('m1', dates[0], 480, 540)],
};
const wednesday = {
  allDay: [],
  timed: [item('w1', dates[2], 420, 500), item('w2', dates[2], 510, 620), item('w3', dates[2], 640, 700)],
};
const thursday = { allDay: [item('t0', dates[3], 0, 1440, true)], timed: [] };
const days = new Map<string, DayItems>([
  [dates[0], monday],
  [dates[1], { allDay: [], timed: [] }],
  [dates[2], wednesday],
  [dates[3], thursday],
]);

describe('keyboard selection', () => {
  it.each([
    ['Tab from nothing takes the first item', null, false, 'm0'],
    ['Shift-Tab from nothing takes the last item', null, true, 't0'],
    ['Tab follows all-day then timed by start', 'm0', false, 'm1'],
    ['Tab crosses an empty day', 'm2', false, 'w1'],
    ['Shift-Tab goes back across days', 'w1', true, 'm2'],
    ['Tab from the last item clears the selection', 't0', false, null],
    ['Shift-Tab from the first item clears the selection', 'm0', true, null],
  ])('%s', (_name, current, backwards, expected) => {
    expect(tabTarget(dates, days, current, backwards)).toBe(expected);
  });

  it.each([
    ['Down from nothing: first item of today', null, 'ArrowDown', dates[2], 'w1'],
    ['Up from nothing: last item of today', null, 'ArrowUp', dates[2], 'w3'],
    ['Down from nothing without today shown: first day', null, 'ArrowDown', '2026-04-01', 'm0'],
    ['Left from nothing selects nothing', null, 'ArrowLeft', dates[2], null],
    ['Down walks the day', 'm0', 'ArrowDown', dates[0], 'm1'],
    ['Up at the top stays', 'm0', 'ArrowUp', dates[0], 'm0'],
    [
      'Right skips the empty day; of two items overlapping 20 minutes the first wins',
      'm2',
      'ArrowRight',
      dates[0],
      'w2',
    ],
    ['Left from Wednesday lands on Monday by overlap', 'w1', 'ArrowLeft', dates[0], 'm1'],
    ['Left takes the item overlapping most', 'w3', 'ArrowLeft', dates[0], 'm2'],
    ['an all-day item looks for all-day items', 'm0', 'ArrowRight', dates[0], 'w1'],
    ['Right from Wednesday to the all-day item of Thursday', 'w3', 'ArrowRight', dates[0], 't0'],
    ['Right at the last day stays', 't0', 'ArrowRight', dates[0], 't0'],
  ] as const)('%s', (_name, current, key, today, expected) => {
    expect(arrowTarget(dates, days, current, key, today)).toBe(expected);
  });

  it.each([
    [item('a', '', 600, 700), item('b', '', 650, 800), 50],
    [item('a', '', 600, 700), item('b', '', 700, 800), 0],
    [item('a', '', 0, 1440, true), item('b', '', 0, 1440, true), 1],
    [item('a', '', 0, 1440, true), item('b', '', 600, 700), 0],
  ])('overlap %#', (a, b, minutes) => {
    expect(overlapMinutes(a, b)).toBe(minutes);
  });

  it.each([
    ['one selected id', 'a', [], ['a']],
    ['a multiple selection wins', 'b', ['a', 'b'], ['a', 'b']],
    ['a multiple selection of one counts as the selected id', 'b', ['a'], ['b']],
    ['nothing', null, [], []],
  ])('selection that counts: %s', (_name, selectedId, ids, expected) => {
    expect(effectiveSelection(selectedId, ids)).toEqual(expected);
  });
});
