import { act, render } from '@testing-library/react';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PlainTextEditor, smallestChange, type PlainTextHandle } from './PlainTextEditor';

function mount(props: Parameters<typeof PlainTextEditor>[0] = {}) {
  const ref = createRef<PlainTextHandle>();
  const utils = render(<PlainTextEditor ref={ref} {...props} />);
  const view = EditorView.findFromDOM(ref.current!.element)!;
  /** What a keystroke of the user does to the document. */
  const type = (text: string) =>
    act(() => {
      view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.type' });
    });
  return { ref, view, type, ...utils };
}

describe('plain-text editor', () => {
  afterEach(() => vi.useRealTimers());

  it('delivers one change for a burst typed within the delay', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    const onPendingChange = vi.fn();
    const { type } = mount({ changeDelay: 300, onChange, onPendingChange });
    type('a');
    vi.advanceTimersByTime(100);
    type('b');
    vi.advanceTimersByTime(100);
    type('c');
    expect(onChange).not.toHaveBeenCalled();
    vi.advanceTimersByTime(300);
    expect(onChange.mock.calls).toEqual([['abc']]);
    expect(onPendingChange).toHaveBeenCalledTimes(1);
  });

  it('delivers at once on a pointer press and on blur', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    const { type, view } = mount({ changeDelay: 5000, onChange });
    type('x');
    act(() => {
      window.dispatchEvent(new Event('pointerdown'));
    });
    expect(onChange.mock.calls).toEqual([['x']]);
    type('y');
    act(() => {
      view.contentDOM.dispatchEvent(new FocusEvent('blur'));
    });
    expect(onChange.mock.calls).toEqual([['x'], ['xy']]);
  });

  it('pastes only the plain text of rich content', () => {
    const { view, ref } = mount({ defaultValue: 'a' });
    act(() => ref.current!.setSelectionRange(1, 1));
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(paste, 'clipboardData', {
      value: { getData: (type: string) => (type === 'text/plain' ? ' plain' : '<b>rich</b>') },
    });
    act(() => {
      view.contentDOM.dispatchEvent(paste);
    });
    expect(ref.current!.value).toBe('a plain');
  });

  it('takes an outside value without notifying and keeps the caret inside it', () => {
    const onChange = vi.fn();
    const { ref, rerender } = mount({ value: 'a long text', onChange });
    act(() => ref.current!.setSelectionRange(11, 11));
    rerender(<PlainTextEditor ref={ref} value="ab" onChange={onChange} />);
    expect(ref.current!.value).toBe('ab');
    expect(ref.current!.selectionStart).toBe(2);
    expect(onChange).not.toHaveBeenCalled();
    expect(ref.current!.element.getAttribute('data-empty')).toBe('false');
    act(() => ref.current!.setSelectionRange(-4, 99));
    expect([ref.current!.selectionStart, ref.current!.selectionEnd]).toEqual([0, 2]);
  });

  it('inserts a line feed on Enter, but not while composing, and undoes as one history', () => {
    const { view, ref } = mount({ defaultValue: 'ab' });
    act(() => ref.current!.setSelectionRange(1, 1));
    const enter = () => runScopeHandlers(view, new KeyboardEvent('keydown', { key: 'Enter' }), 'editor');
    act(() => void enter());
    expect(ref.current!.value).toBe('a\nb');
    Object.defineProperty(view, 'composing', { get: () => true, configurable: true });
    act(() => void enter());
    expect(ref.current!.value).toBe('a\nb');
    Object.defineProperty(view, 'composing', { get: () => false, configurable: true });
    act(() => void runScopeHandlers(view, new KeyboardEvent('keydown', { key: 'z', ctrlKey: true }), 'editor'));
    expect(ref.current!.value).toBe('ab');
  });

  it('keeps a hidden prefix in the text, out of the history, until the text stops starting with it', () => {
    const { view, ref, type } = mount({ defaultValue: '## Title', hiddenPrefixLength: 3 });
    expect(view.contentDOM.querySelector('.cm-hidden-prefix')?.textContent).toBe('## ');
    act(() => ref.current!.setSelectionRange(8, 8));
    type('!');
    expect(view.contentDOM.querySelector('.cm-hidden-prefix')?.textContent).toBe('## ');
    act(() => {
      view.dispatch({ changes: { from: 0, to: 1, insert: '' } });
    });
    expect(view.contentDOM.querySelector('.cm-hidden-prefix')).toBeNull();
  });

  it('applies a corrected draft as the smallest replacement', async () => {
    const onDraftChange = vi.fn();
    const { type, ref } = mount({ prepareDraft: (_p, text) => text.replace('--', '—'), onDraftChange });
    type('a-');
    type('-');
    await act(async () => {
      await Promise.resolve();
    });
    expect(ref.current!.value).toBe('a—');
    expect(onDraftChange).toHaveBeenLastCalledWith('a—');
    expect(smallestChange('abcd', 'abXd')).toEqual({ from: 2, to: 3, insert: 'X' });
  });
});
