// A plain-text editor that behaves like a text area towards the rest of the
// front end, built on CodeMirror 6 for its history, composition handling and
// caret placement. Changes are delivered in bursts (after `changeDelay` ms of
// quiet, else at the next animation frame, and at once on blur, composition
// end, a pointer press anywhere, or when the page is hidden).
import { history, redo, undo } from '@codemirror/commands';
import { Annotation, EditorSelection, EditorState, StateEffect, StateField, Transaction } from '@codemirror/state';
import { Decoration, EditorView, keymap, type DecorationSet } from '@codemirror/view';
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import './PlainTextEditor.css';

/** What callers hold: the text-area-like parts of the editor. */
export interface PlainTextHandle {
  readonly element: HTMLElement;
  readonly value: string;
  readonly selectionStart: number;
  readonly selectionEnd: number;
  setSelectionRange(start: number, end: number): void;
  select(): void;
  getCaretRect(position: number): { left: number; right: number; top: number; bottom: number } | null;
  setHiddenPrefix(length: number): void;
  focus(): void;
}

export interface PlainTextEditorProps {
  value?: string;
  defaultValue?: string;
  placeholder?: string;
  rows?: number;
  changeDelay?: number;
  hiddenPrefixLength?: number;
  disabled?: boolean;
  readOnly?: boolean;
  autoFocus?: boolean;
  className?: string;
  onChange?: (text: string) => void;
  onDraftChange?: (text: string) => void;
  prepareDraft?: (previous: string, text: string, caret: number) => string | undefined;
  onBeforeKeyDown?: (event: KeyboardEvent) => void;
  onPendingChange?: () => void;
  onSettledChange?: (text: string) => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  onCompositionStart?: (event: CompositionEvent) => void;
  onCompositionEnd?: (event: CompositionEvent) => void;
  onFocus?: (event: FocusEvent) => void;
  onBlur?: (event: FocusEvent) => void;
  onSelect?: (start: number, end: number) => void;
}

/** Marks changes the editor makes itself (outside value, corrected draft): no change is delivered for them. */
const internal = Annotation.define<boolean>();
const setHidden = StateEffect.define<number>();

/** The hidden prefix: its length while the document still starts with the text it hid. */
const hiddenPrefix = StateField.define<{ length: number; text: string }>({
  create: () => ({ length: 0, text: '' }),
  update(value, tr) {
    for (const effect of tr.effects)
      if (effect.is(setHidden)) {
        const length = Math.max(0, Math.min(effect.value, tr.state.doc.length));
        return { length, text: tr.state.doc.sliceString(0, length) };
      }
    if (value.length > 0 && tr.docChanged && !tr.state.doc.sliceString(0, value.length).startsWith(value.text))
      return { length: 0, text: '' };
    return value;
  },
  provide: (field) =>
    EditorView.decorations.from(field, (value): DecorationSet =>
      value.length > 0
        ? Decoration.set([
            Decoration.mark({ class: 'cm-hidden-prefix', attributes: { 'aria-hidden': 'true' } }).range(
              0,
              value.length,
            ),
          ])
        : Decoration.none,
    ),
});

/** The smallest replacement that turns `from` into `to`: common prefix and suffix kept. */
export function smallestChange(from: string, to: string): { from: number; to: number; insert: string } {
  let start = 0;
  while (start < from.length && start < to.length && from[start] === to[start]) start += 1;
  let end = 0;
  while (
    end < from.length - start &&
    end < to.length - start &&
    from[from.length - 1 - end] === to[to.length - 1 - end]
  )
    end += 1;
  return { from: start, to: from.length - end, insert: to.slice(start, to.length - end) };
}

export const PlainTextEditor = forwardRef<PlainTextHandle, PlainTextEditorProps>(function PlainTextEditor(props, ref) {
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const pending = useRef(false);
  const timer = useRef<{ kind: 'timeout' | 'frame'; id: number } | undefined>(undefined);
  const deliverRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    const parent = host.current!;
    const cancelTimer = () => {
      if (!timer.current) return;
      if (timer.current.kind === 'timeout') clearTimeout(timer.current.id);
      else cancelAnimationFrame(timer.current.id);
      timer.current = undefined;
    };
    const deliver = () => {
      cancelTimer();
      const view = viewRef.current;
      if (!view || !pending.current || view.composing) return;
      pending.current = false;
      const text = view.state.doc.toString();
      propsRef.current.onChange?.(text);
      propsRef.current.onSettledChange?.(text);
    };
    deliverRef.current = deliver;
    const schedule = () => {
      cancelTimer();
      const delay = propsRef.current.changeDelay ?? 0;
      if (delay > 0) timer.current = { kind: 'timeout', id: window.setTimeout(deliver, delay) };
      else timer.current = { kind: 'frame', id: requestAnimationFrame(deliver) };
    };
    const markEmpty = (view: EditorView) => parent.setAttribute('data-empty', String(view.state.doc.length === 0));

    const initial = props.value ?? props.defaultValue ?? '';
    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc: initial,
        extensions: [
          history(),
          hiddenPrefix,
          EditorState.readOnly.of(props.readOnly === true),
          EditorView.editable.of(props.disabled !== true),
          EditorView.lineWrapping,
          EditorView.contentAttributes.of({ role: 'textbox', 'aria-multiline': 'true', spellcheck: 'false' }),
          keymap.of([
            {
              key: 'Enter',
              run: (v) => {
                if (v.composing) return true;
                v.dispatch(v.state.replaceSelection('\n'), { scrollIntoView: true, userEvent: 'input' });
                return true;
              },
            },
            { key: 'Mod-z', run: undo, shift: redo },
            { key: 'Mod-y', run: redo },
            { key: 'Home', run: (v) => v.state.doc.length === 0 },
            { key: 'End', run: (v) => v.state.doc.length === 0 },
          ]),
          EditorView.domEventHandlers({
            keydown: (event) => {
              propsRef.current.onBeforeKeyDown?.(event);
              if (event.defaultPrevented) return true;
              propsRef.current.onKeyDown?.(event);
              return event.defaultPrevented;
            },
            compositionstart: (event) => propsRef.current.onCompositionStart?.(event),
            compositionend: (event) => {
              // The framework ends its composition after this event: deliver once it has.
              setTimeout(() => {
                deliver();
                propsRef.current.onCompositionEnd?.(event);
              }, 0);
            },
            focus: (event) => propsRef.current.onFocus?.(event),
            blur: (event) => {
              deliver();
              propsRef.current.onBlur?.(event);
            },
            paste: (event, v) => {
              const text = event.clipboardData?.getData('text/plain') ?? '';
              v.dispatch(v.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
              event.preventDefault();
              return true;
            },
          }),
          EditorView.updateListener.of((update) => {
            markEmpty(update.view);
            if (update.selectionSet) {
              const { from, to } = update.state.selection.main;
              propsRef.current.onSelect?.(from, to);
            }
            if (!update.docChanged || update.transactions.some((tr) => tr.annotation(internal))) return;
            if (!pending.current) {
              pending.current = true;
              propsRef.current.onPendingChange?.();
            }
            const previous = update.startState.doc.toString();
            let text = update.state.doc.toString();
            const corrected = propsRef.current.prepareDraft?.(previous, text, update.state.selection.main.head);
            if (corrected !== undefined && corrected !== text) {
              const change = smallestChange(text, corrected);
              const caret = Math.min(update.state.selection.main.head, corrected.length);
              queueMicrotask(() =>
                update.view.dispatch({
                  changes: change,
                  selection: EditorSelection.cursor(Math.min(caret, corrected.length)),
                  annotations: [internal.of(true), Transaction.addToHistory.of(true)],
                }),
              );
              text = corrected;
            }
            propsRef.current.onDraftChange?.(text);
            if (!update.view.composing) schedule();
          }),
        ],
      }),
    });
    viewRef.current = view;
    markEmpty(view);
    if ((props.hiddenPrefixLength ?? 0) > 0)
      view.dispatch({
        effects: setHidden.of(props.hiddenPrefixLength!),
        annotations: Transaction.addToHistory.of(false),
      });
    if (props.autoFocus) view.focus();

    const onPointer = () => deliver();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') deliver();
    };
    window.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('visibilitychange', onVisibility);
      deliver();
      cancelTimer();
      view.destroy();
      viewRef.current = null;
    };
    // The view is made once; later props are read through propsRef or the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // An outside value replaces the text without notifying, unless the user is composing or editing.
  useEffect(() => {
    const view = viewRef.current;
    if (!view || props.value === undefined || view.composing || pending.current) return;
    const current = view.state.doc.toString();
    if (props.value === current) return;
    const { anchor, head } = view.state.selection.main;
    const length = props.value.length;
    view.dispatch({
      changes: { from: 0, to: current.length, insert: props.value },
      selection: EditorSelection.single(Math.min(anchor, length), Math.min(head, length)),
      annotations: [internal.of(true), Transaction.addToHistory.of(false)],
    });
  }, [props.value]);

  useEffect(() => {
    const view = viewRef.current;
    if (view && props.hiddenPrefixLength !== undefined)
      view.dispatch({
        effects: setHidden.of(props.hiddenPrefixLength),
        annotations: Transaction.addToHistory.of(false),
      });
  }, [props.hiddenPrefixLength]);

  useImperativeHandle(
    ref,
    (): PlainTextHandle => ({
      get element() {
        return host.current!;
      },
      get value() {
        return viewRef.current?.state.doc.toString() ?? '';
      },
      get selectionStart() {
        return viewRef.current?.state.selection.main.from ?? 0;
      },
      get selectionEnd() {
        return viewRef.current?.state.selection.main.to ?? 0;
      },
      setSelectionRange(start, end) {
        const view = viewRef.current;
        if (!view) return;
        const length = view.state.doc.length;
        const clamp = (n: number) => Math.max(0, Math.min(n, length));
        view.dispatch({ selection: EditorSelection.single(clamp(start), clamp(end)) });
      },
      select() {
        const view = viewRef.current;
        view?.dispatch({ selection: EditorSelection.single(0, view.state.doc.length) });
      },
      getCaretRect(position) {
        const view = viewRef.current;
        return view ? view.coordsAtPos(Math.max(0, Math.min(position, view.state.doc.length))) : null;
      },
      setHiddenPrefix(length) {
        viewRef.current?.dispatch({ effects: setHidden.of(length), annotations: Transaction.addToHistory.of(false) });
      },
      focus() {
        viewRef.current?.focus();
      },
    }),
    [],
  );

  const rows = Math.max(1, props.rows ?? 1);
  return (
    <div
      ref={host}
      className={['plain-text-editor', props.className].filter(Boolean).join(' ')}
      data-placeholder={props.placeholder ?? ''}
      style={{ minHeight: `${rows * 1.5}em` }}
    />
  );
});
