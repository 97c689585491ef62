// What the user is told about saving: a conflict prompt per kind, or an error
// notice with the failure's text. A prompt the user dismissed stays away
// until a save succeeds again.
import { CLOUD_LOCAL_CONFLICT, CLOUD_STALE_ACCOUNT, failureCode } from './failures';

export type PromptKind = 'content' | 'account';

export interface PersistenceStatusState {
  notice: string | null;
  prompts: Record<PromptKind, boolean>;
}

export interface PersistenceStatus {
  get: () => PersistenceStatusState;
  subscribe: (listener: () => void) => () => void;
  /** Raises the prompt the failure calls for, or the error notice. */
  report: (text: string) => void;
  /** A save went through: dismissed prompts may show again. */
  saved: () => void;
  dismiss: (kind: PromptKind) => void;
  /** Closes the prompt; the caller then refreshes the workspace. */
  resolve: (kind: PromptKind) => void;
  clearNotice: () => void;
}

export function promptKindOf(text: string): PromptKind | null {
  const code = failureCode(text);
  if (code === CLOUD_LOCAL_CONFLICT) return 'content';
  if (code === CLOUD_STALE_ACCOUNT) return 'account';
  return null;
}

export function createPersistenceStatus(): PersistenceStatus {
  let state: PersistenceStatusState = { notice: null, prompts: { content: false, account: false } };
  const dismissed: Record<PromptKind, boolean> = { content: false, account: false };
  const listeners = new Set<() => void>();

  function set(next: PersistenceStatusState) {
    state = next;
    for (const listener of [...listeners]) listener();
  }
  function showPrompt(kind: PromptKind, shown: boolean) {
    if (state.prompts[kind] !== shown) set({ ...state, prompts: { ...state.prompts, [kind]: shown } });
  }

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    report(text) {
      const kind = promptKindOf(text);
      if (kind === null) set({ ...state, notice: text });
      else if (!dismissed[kind]) showPrompt(kind, true);
    },
    saved() {
      dismissed.content = false;
      dismissed.account = false;
    },
    dismiss(kind) {
      dismissed[kind] = true;
      showPrompt(kind, false);
    },
    resolve(kind) {
      showPrompt(kind, false);
    },
    clearNotice() {
      if (state.notice !== null) set({ ...state, notice: null });
    },
  };
}
