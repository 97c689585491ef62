// What the main window keeps about its calendar views (not saved with the
// workspace): where the views stand, the shown provider events, the load
// status, and the dialogs and notices of the calendar.
import { useSyncExternalStore } from 'react';
import { systemZone, todayIn, type CalendarView } from './dates';
import type { Clip } from './clipboard';
import type { SyncStatus } from './sync';
import type { ExternalEvent, Provider, RemoteEvent } from './types';

export type Scope = 'this' | 'following' | 'all';

export interface ScopeRequest {
  kind: 'edit' | 'delete';
  title: string;
  scopes: Scope[];
  initial: Scope;
  changes: { label: string; before: string; after: string }[];
  /** An assistant's request: only changes that can be undone exactly. */
  reversibleOnly?: boolean;
  /** Present for edits that can invite participants: the "Notify participants" switch starts at this value. */
  notify?: boolean;
  /** Runs the change with the chosen scope and, when the switch is shown, its value (else false). */
  run: (scope: Scope, notify: boolean) => Promise<void>;
  cancel: (discard: boolean) => void;
}

export interface Toast {
  id: number;
  text: string;
  action?: { label: string; run: () => void };
  onClose?: () => void;
}

export interface CalendarViewState {
  view: CalendarView;
  anchor: string;
  viewAnchor: string;
  viewJump: number;
  readAnchor: string;
  zone: string;
  /** Provider events as the core answered them, before the write overlay. */
  remoteEvents: RemoteEvent[];
  externalEvents: ExternalEvent[];
  syncNonce: number;
  syncError: string | null;
  statuses: SyncStatus[];
  selectedId: string | null;
  /** The multiple selection (marquee, Shift); it counts when it holds more than one id. */
  selectedIds: string[];
  /** Copied items in their clip form; empty at start. */
  clipboard: Clip[];
  /** The date of the last click in a view: where a paste without a selection goes. */
  lastClickedDate: string | null;
  /** The view item whose editor is open. */
  editing: ExternalEvent | null;
  /** The local block whose editor is open. */
  editingBlockId: string | null;
  scopeRequest: ScopeRequest | null;
  toast: Toast | null;
  /** The accounts dialog's page, null while it is closed. */
  accounts: 'pick' | Provider | null;
}

export function createViewStore(zone = systemZone()) {
  const today = todayIn(zone);
  let state: CalendarViewState = {
    view: 'week',
    anchor: today,
    viewAnchor: today,
    viewJump: 0,
    readAnchor: today,
    zone,
    remoteEvents: [],
    externalEvents: [],
    syncNonce: 0,
    syncError: null,
    statuses: [],
    selectedId: null,
    selectedIds: [],
    clipboard: [],
    lastClickedDate: null,
    editing: null,
    editingBlockId: null,
    scopeRequest: null,
    toast: null,
    accounts: null,
  };
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(change: Partial<CalendarViewState> | ((s: CalendarViewState) => Partial<CalendarViewState>)) {
      const patch = typeof change === 'function' ? change(state) : change;
      if ((Object.keys(patch) as (keyof CalendarViewState)[]).every((key) => Object.is(state[key], patch[key]))) return;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export type ViewStore = ReturnType<typeof createViewStore>;

export function useView<T>(store: ViewStore, select: (state: CalendarViewState) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
