// The update state shared by every view, and the check / download / install
// steps that move it. Overlapping calls join the running one instead of
// starting another; nothing is thrown to the views.
import type { WorkspaceWork } from '../shell/workspaceWork';
import type { UpdatePreferences } from './preferences';
import type { DownloadEvent, UpdateHandle, UpdateService } from './service';

export type UpdatePhase =
  'idle' | 'checking' | 'latest' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';
export type UpdateError = 'check' | 'download' | 'save' | 'install' | 'restart' | 'busy';

export interface UpdateState {
  phase: UpdatePhase;
  version?: string;
  notes?: string;
  progress?: number;
  error?: UpdateError;
  dismissed: boolean;
}

export interface UpdateStoreDeps {
  service: UpdateService;
  preferences: () => UpdatePreferences;
  work: () => WorkspaceWork;
}

export interface UpdateStore {
  getState(): UpdateState;
  subscribe(listener: (state: UpdateState) => void): () => void;
  check(forced?: boolean): Promise<void>;
  install(): Promise<void>;
  dismiss(): void;
}

type Stage = 'save' | 'install' | 'restart';

export function downloadPercent(count: number, total: number | undefined): number | undefined {
  if (!total || total <= 0) return undefined;
  return Math.min(99, Math.floor((count / total) * 100));
}

export function createUpdateStore(deps: UpdateStoreDeps): UpdateStore {
  let state: UpdateState = { phase: 'idle', dismissed: false };
  let handle: UpdateHandle | null = null;
  let running: Promise<void> | null = null; // the check or download
  let installing: Promise<void> | null = null;
  let installed = false; // the new program is in place; later attempts only restart
  const listeners = new Set<(state: UpdateState) => void>();

  function set(patch: Partial<UpdateState>) {
    state = { ...state, ...patch };
    for (const listener of listeners) listener(state);
  }

  function releaseHandle() {
    const old = handle;
    handle = null;
    old?.close().catch(() => undefined);
  }

  function track(work: Promise<void>): Promise<void> {
    const tracked: Promise<void> = work.finally(() => {
      if (running === tracked) running = null;
    });
    running = tracked;
    return tracked;
  }

  async function download(): Promise<void> {
    const current = handle;
    if (!current) return;
    set({ phase: 'downloading', error: undefined, progress: undefined, dismissed: false });
    let total: number | undefined;
    let count = 0;
    const onEvent = (event: DownloadEvent) => {
      if (event.event === 'Started') {
        total = event.data.contentLength ?? undefined;
      } else if (event.event === 'Progress') {
        count += event.data.chunkLength;
        const percent = downloadPercent(count, total);
        if (percent !== undefined) set({ progress: percent });
      }
    };
    try {
      await current.download(onEvent);
      set({ phase: 'ready', progress: 100 });
    } catch {
      if (handle === current) releaseHandle();
      set({ phase: 'error', error: 'download' });
    }
  }

  async function runCheck(forced: boolean): Promise<void> {
    const previous = state;
    set({ phase: 'checking', error: undefined, progress: undefined });
    try {
      const found = await deps.service.check();
      releaseHandle();
      handle = found;
      if (!found) {
        set({ phase: 'latest', version: undefined, notes: undefined, dismissed: false });
        return;
      }
      set({
        phase: 'available',
        version: found.version,
        notes: found.body,
        dismissed: previous.version === found.version && previous.dismissed,
      });
    } catch {
      releaseHandle();
      set({ phase: 'error', error: 'check' });
      return;
    }
    if (forced || deps.preferences().downloadAutomatically) await download();
  }

  async function check(forced = false): Promise<void> {
    if (installing) return installing;
    if (running) {
      if (!forced) return running;
      await running;
      if (state.phase === 'available') return check(true);
      return;
    }
    if (handle && state.phase === 'ready') {
      if (forced) set({ dismissed: false });
      return;
    }
    if (forced && handle && state.phase === 'available') return track(download());
    return track(runCheck(forced));
  }

  async function prepare(work: WorkspaceWork): Promise<'busy' | 'ok'> {
    if (work.isBusy()) return 'busy';
    const focused = typeof document !== 'undefined' ? document.activeElement : null;
    if (focused instanceof HTMLElement) focused.blur();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await work.waitForSyncs().catch(() => undefined);
    if (work.isBusy()) return 'busy';
    await work.flush();
    if (work.isBusy()) return 'busy';
    return 'ok';
  }

  async function runInstall(current: UpdateHandle): Promise<void> {
    let stage: Stage = 'save';
    set({ phase: 'installing', error: undefined });
    try {
      if ((await prepare(deps.work())) === 'busy') {
        set({ phase: 'ready', error: 'busy' });
        return;
      }
      stage = 'install';
      if (!installed) {
        await current.install();
        installed = true;
      }
      stage = 'restart';
      await deps.service.restart();
    } catch {
      set({ phase: 'ready', error: stage });
    }
  }

  function install(): Promise<void> {
    if (installing) return installing;
    if (!handle || state.phase !== 'ready') return Promise.resolve();
    const started: Promise<void> = runInstall(handle).finally(() => {
      if (installing === started) installing = null;
    });
    installing = started;
    return started;
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    check,
    install,
    dismiss: () => set({ dismissed: true }),
  };
}
