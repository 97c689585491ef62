import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { answerSegments } from './answerBlocks';
import { OPENUI_COMPONENTS, parseOpenUi } from './openui';

const picker = {
  component: 'Stack',
  children: [
    { component: 'Text', props: { content: 'Two free slots' } },
    {
      component: 'SlotPicker',
      props: { question: 'Which one?' },
      children: [
        { component: 'Slot', props: { label: 'Tue', date: '2026-10-13', start: '10:00', end: '11:30' } },
        { component: 'Slot', props: { label: 'Wed', date: '2026-10-14', start: '15:00', end: '16:30' } },
      ],
    },
    {
      component: 'Actions',
      props: {
        buttons: [{ label: 'Show Tuesday', action: { type: 'open_date', date: '2026-10-13' } }, { label: 'More' }],
      },
    },
  ],
};

const fence = (code: string) => '```openui-lang\n' + code + '\n```';

describe('openui-lang blocks', () => {
  it('read a Stack of known components with their props and default actions', () => {
    const result = parseOpenUi(JSON.stringify(picker));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.root).toMatchObject({
      component: 'Stack',
      children: [
        { component: 'Text', content: 'Two free slots', tone: 'default' },
        { component: 'SlotPicker', children: [{ start: '10:00' }, { end: '16:30' }] },
        {
          component: 'Actions',
          buttons: [
            { action: { type: 'open_date', date: '2026-10-13' } },
            { action: { type: 'continue_conversation', text: 'More' } },
          ],
        },
      ],
    });
  });

  it.each([
    ['a root other than Stack', { component: 'Text', props: { content: 'x' } }, 'root'],
    [
      'an unknown component',
      { component: 'Stack', children: [{ component: 'BarChart', props: {} }] },
      'unknown component',
    ],
    [
      'a Slot outside a SlotPicker',
      { component: 'Stack', children: [{ component: 'Slot', props: {} }] },
      'not allowed here',
    ],
    [
      'a SlotPicker with one slot',
      { ...picker, children: [{ ...picker.children[1], children: [picker.children[1].children![0]] }] },
      '2 to 5',
    ],
    [
      'a bad time',
      {
        component: 'Stack',
        children: [
          {
            component: 'SlotPicker',
            props: { question: 'q' },
            children: [1, 2].map(() => ({
              component: 'Slot',
              props: { label: 'a', date: '2026-10-13', start: '25:00', end: '11:00' },
            })),
          },
        ],
      },
      'HH:MM',
    ],
    [
      'children on a leaf',
      { component: 'Stack', children: [{ component: 'Text', props: { content: 'x' }, children: [] }] },
      'takes no children',
    ],
    [
      'a Compare row of the wrong length',
      { component: 'Stack', children: [{ component: 'Compare', props: { columns: ['a', 'b'], rows: [['1']] } }] },
      '2 to 2',
    ],
    [
      'a negative share',
      {
        component: 'Stack',
        children: [
          {
            component: 'ShareChart',
            props: { title: 't' },
            children: [
              { component: 'Share', props: { label: 'a', value: -1 } },
              { component: 'Share', props: { label: 'b', value: 1 } },
            ],
          },
        ],
      },
      'non-negative',
    ],
    [
      'an unknown action',
      {
        component: 'Stack',
        children: [
          {
            component: 'Actions',
            props: { buttons: [{ label: 'x', action: { type: 'open_url', url: 'https://x' } }] },
          },
        ],
      },
      'type must be',
    ],
    ['an HTML member', { component: 'Stack', html: '<b>x</b>', children: [] }, 'unknown member'],
  ])('refuse %s', (_name, tree, why) => {
    const result = parseOpenUi(JSON.stringify(tree));
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).toContain(why);
  });

  it('split a reply into Markdown and blocks; other fences stay Markdown', () => {
    const reply = `Here you go:\n\n${fence(JSON.stringify(picker))}\n\n\`\`\`js\nx = 1\n\`\`\`\nBye`;
    expect(answerSegments(reply, false).map((s) => s.kind)).toEqual(['markdown', 'block', 'markdown']);
    expect(answerSegments(reply, false)[2]).toEqual({ kind: 'markdown', text: '\n```js\nx = 1\n```\nBye' });
  });

  it('wait on an unfinished block while streaming, and show a broken one raw once done', () => {
    const open = 'Plan:\n```openui-lang\n{"component":"Stack","children":[';
    expect(answerSegments(open, true)).toEqual([{ kind: 'markdown', text: 'Plan:' }, { kind: 'pending' }]);
    const broken = answerSegments(open, false)[1];
    expect(broken).toMatchObject({ kind: 'invalid', code: '{"component":"Stack","children":[' });
    expect(answerSegments(fence('{"component":"Text"}'), true)).toEqual([{ kind: 'pending' }]);
    expect(answerSegments(fence('{"component":"Text"}'), false)[0].kind).toBe('invalid');
  });

  it('are described to the model with the same eleven components the panel draws', () => {
    const prompt = readFileSync(
      resolve(__dirname, '../../../src/agent/runtime/prompt/texts/interactive_replies.txt'),
      'utf8',
    );
    expect(Object.keys(OPENUI_COMPONENTS)).toHaveLength(11);
    for (const [name, description] of Object.entries(OPENUI_COMPONENTS))
      expect(prompt, name).toContain(`- ${name}: ${description}`);
  });
});
