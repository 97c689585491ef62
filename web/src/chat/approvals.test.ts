import { describe, expect, it, vi } from 'vitest';
import { approvalRequestOf, createApprovalStore, type ApprovalRequest } from './approvals';

const request = (over: Partial<ApprovalRequest> = {}): ApprovalRequest => ({
  runId: 'r1',
  requestId: 'q1',
  options: [
    { optionId: 'allow', kind: 'allow_once' },
    { optionId: 'reject', kind: 'reject_once' },
  ],
  multiple: false,
  ...over,
});

describe('approval cards', () => {
  it('show a request once per run and request id, and drop every card of an ended run', () => {
    const store = createApprovalStore(vi.fn());
    store.add(request());
    store.add(request({ title: 'again' }));
    store.add(request({ requestId: 'q2' }));
    store.add(request({ runId: 'r2' }));
    expect(store.entries().map((e) => [e.request.runId, e.request.requestId, e.request.title])).toEqual([
      ['r1', 'q1', undefined],
      ['r1', 'q2', undefined],
      ['r2', 'q1', undefined],
    ]);
    store.endRun('r1');
    expect(store.entries().map((e) => e.request.runId)).toEqual(['r2']);
  });

  it.each([
    ['two options for a single choice', false, ['allow', 'reject']],
    ['no option', true, []],
    ['an option twice', true, ['allow', 'allow']],
    ['an option never offered', true, ['always']],
  ])('ignore an answer with %s', async (_name, multiple, optionIds) => {
    const respond = vi.fn();
    const store = createApprovalStore(respond);
    store.add(request({ multiple }));
    await store.respond('r1', 'q1', optionIds);
    expect(respond).not.toHaveBeenCalled();
    expect(store.entries()[0]).toMatchObject({ busy: false });
  });

  it('send a fitting answer once, remove the card on success and keep a failure on it', async () => {
    let settle: (fail?: string) => void = () => {};
    const respond = vi.fn(
      () => new Promise<void>((resolve, reject) => (settle = (fail) => (fail ? reject(new Error(fail)) : resolve()))),
    );
    const store = createApprovalStore(respond);
    store.add(request({ multiple: true, options: [{ optionId: 'a' }, { optionId: 'b' }] }));
    const first = store.respond('r1', 'q1', ['a', 'b']);
    expect(store.entries()[0].busy).toBe(true);
    await store.respond('r1', 'q1', ['a']); // busy: ignored
    settle('This approval request has expired.');
    await first;
    expect(store.entries()[0]).toMatchObject({ busy: false, error: 'This approval request has expired.' });
    const second = store.respond('r1', 'q1', ['b']);
    settle();
    await second;
    expect(store.entries()).toEqual([]);
    expect(respond.mock.calls).toEqual([
      [{ runId: 'r1', requestId: 'q1', optionIds: ['a', 'b'] }],
      [{ runId: 'r1', requestId: 'q1', optionIds: ['b'] }],
    ]);
  });

  it('drop the outcome of an answer whose card was replaced meanwhile', async () => {
    let fail: (error: Error) => void = () => {};
    const store = createApprovalStore(() => new Promise((_resolve, reject) => (fail = reject)));
    store.add(request());
    const answering = store.respond('r1', 'q1', ['allow']);
    store.remove('r1', 'q1');
    store.add(request({ title: 'asked again' }));
    fail(new Error('late'));
    await answering;
    expect(store.entries()).toEqual([{ request: request({ title: 'asked again' }), busy: false }]);
  });

  it('read an approvalRequest event of the in-app agent', () => {
    const event = {
      type: 'approvalRequest',
      runId: 'r1',
      requestId: 'call_1',
      title: '',
      toolName: 'propose_blocks',
      input: '{\n  "blocks": []\n}',
      options: [
        { optionId: 'allow', kind: 'allow_once' },
        { optionId: 'reject', kind: 'reject_once' },
        { kind: 'broken' },
      ],
      multiple: false,
    };
    expect(approvalRequestOf(event, 't1')).toMatchObject({
      threadId: 't1',
      toolName: 'propose_blocks',
      options: [{ optionId: 'allow' }, { optionId: 'reject' }],
      multiple: false,
    });
    expect(approvalRequestOf({ runId: 'r1' })).toBeUndefined();
  });
});
