import { describe, expect, it } from 'vitest';
import type { Task } from '../workspace/records';
import { findLinks, rewriteTaskLinks, taskLine, taskStageChanges, unwrapLinks } from './taskLinks';

const task = (id: string, title: string, fields: Partial<Task> = {}): Task => ({
  id,
  title,
  projectId: '',
  hours: 1,
  status: 'unscheduled',
  ...fields,
});

describe('finding links', () => {
  it.each([
    ['see [[Page]] now', [{ start: 4, end: 12, title: 'Page' }]],
    ['[[ [x]  Buy milk ]]', [{ title: 'Buy milk', marker: 'x' }]],
    ['[[todo  call]]', [{ title: 'call', marker: 'TODO' }]],
    ['[[DONE\tfile]]', [{ title: 'file', marker: 'DONE' }]],
    ['[[[] empty box]]', [{ title: 'empty box', marker: ' ' }]],
    ['[[a [[nested]] b]] [[c]]', [{ title: 'a nested b' }, { title: 'c' }]],
    ['[[   ]] and [[]]', []],
    ['[[open\n]] next line', []],
    ['[[TODO]]', [{ title: 'TODO' }]],
  ])('%j', (text, expected) => {
    expect(findLinks(text)).toMatchObject(expected);
  });

  it('unwraps links to their titles', () => {
    expect(unwrapLinks('a [[x [[y]]]] b [[ ]]')).toBe('a x y b [[ ]]');
  });
});

describe('task lines', () => {
  it.each([
    ['[[[x] Buy]]', { done: true, doing: false }],
    ['  [[[/] Buy]] ', { done: false, doing: true }],
    ['[[DONE Buy]]', { done: true, doing: false }],
    ['[[[ ] Buy]]', { done: false, doing: false }],
    ['see [[[x] Buy]]', undefined],
    ['[[Buy]]', undefined],
    ['[[[x] a]] [[[x] b]]', undefined],
  ])('%j', (text, expected) => {
    const line = taskLine(text);
    if (expected === undefined) expect(line).toBeUndefined();
    else expect(line).toMatchObject(expected);
  });
});

describe('stage changes from a saved page', () => {
  const tasks = [task('t1', 'Buy'), task('t2', 'Call'), task('t3', 'Call')];

  it('asks a change only for changed marks that name one task', () => {
    const before = '[[[ ] Buy]]\n[[[ ] Call]]\n[[TODO Other]]';
    const after = '[[[x] Buy]]\n[[[/] Call]]\n[[DONE Other]]';
    expect(taskStageChanges(before, after, [], tasks)).toEqual([{ taskId: 't1', stage: '已完成' }]);
  });

  it('finds the task by the link target before the title', () => {
    const after = '[[[/] Call]]';
    const links = [{ start: 0, end: after.length, targetId: 'task:t3' }];
    expect(taskStageChanges('[[[ ] Call]]', after, links, tasks)).toEqual([{ taskId: 't3', stage: '进行中' }]);
    expect(taskStageChanges('[[[x] Buy]]', '[[Buy]]', [], tasks)).toEqual([]);
    expect(taskStageChanges('[[DONE Buy]]', '[[TODO Buy]]', [], tasks)).toEqual([{ taskId: 't1', stage: '待办' }]);
  });
});

describe('rewriting links after tasks change', () => {
  it('gives a renamed task its new title in plain links and moves later links', () => {
    const text = 'see [[Old]] then [[Other]]';
    const links = [
      { start: 4, end: 11, targetId: 'task:t1' },
      { start: 17, end: 26, targetId: 'note:n' },
    ];
    const out = rewriteTaskLinks(text, links, [task('t1', 'Brand new')]);
    expect(out.text).toBe('see [[Brand new]] then [[Other]]');
    expect(out.links).toEqual([
      { start: 4, end: 17, targetId: 'task:t1' },
      { start: 23, end: 32, targetId: 'note:n' },
    ]);
  });

  it.each([
    ['[[TODO Buy]]', { status: 'done' }, '[[DONE Buy]]'],
    ['[[done Buy]]', { status: 'unscheduled', inboxStage: '待办' }, '[[TODO Buy]]'],
    ['[[TODO Buy]]', { inboxStage: '进行中' }, '[[[/] Buy]]'],
    ['[[[ ] Buy]]', { status: 'done' }, '[[[x] Buy]]'],
    ['[[[x] Buy]]', { inboxStage: '进行中' }, '[[[/] Buy]]'],
  ])('%s with %j', (text, fields, expected) => {
    expect(rewriteTaskLinks(text, [], [task('t1', 'Buy', fields)]).text).toBe(expected);
  });

  it('finds links written with a former title', () => {
    const out = rewriteTaskLinks('[[[ ] Old]]', [], [task('t1', 'New')], new Map([['t1', 'Old']]));
    expect(out.text).toBe('[[[ ] New]]');
  });
});
