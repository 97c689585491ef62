// The guide's flow: its page, the steps' states read from the core and the
// island, the step whose System Settings pane is open, and the moves between
// pages. Timers and listeners run only while `active`.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke, isDesktopShell } from '../ipc';
import type { IslandPreferences } from '../native/island/preferences';
import {
  isPermissionKind,
  permissionClient,
  requestWithGuide,
  type PermissionClient,
  type PermissionStates,
} from './permissionClient';
import {
  accountsState,
  agentsState,
  applyConfirmed,
  isSettled,
  stepsFor,
  type GuideAccounts,
  type GuideStep,
} from './guideSteps';

export const WAIT_POLL_MS = 2000;
export const WAIT_POLL_LIMIT = 90;
export const MOVE_ON_MS = 900;

export interface GuideDeps {
  client?: PermissionClient;
  /** The island's preferences; with `agentHooks` true it turns the hooks on. */
  islandPreferences?: (args: Record<string, unknown>) => Promise<IslandPreferences>;
  /** The front end's conversion of a failure into the text shown. */
  errorText?: (error: unknown) => string;
}

const defaultIsland = (args: Record<string, unknown>) =>
  isDesktopShell()
    ? invoke<IslandPreferences>('island_preferences', args)
    : Promise.resolve<IslandPreferences>({ available: false });

const defaultErrorText = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' && error ? error : String(error);

export function usePermissionGuide(active: boolean, accounts: GuideAccounts, deps: GuideDeps = {}) {
  const client = deps.client ?? permissionClient();
  // Callers may pass new functions on every render; the flow's own callbacks
  // stay the same and read the latest ones.
  const latest = useRef({ deps, snapshot: accounts.snapshot });
  latest.current = { deps, snapshot: accounts.snapshot };
  const islandPreferences = useCallback(
    (args: Record<string, unknown>) => (latest.current.deps.islandPreferences ?? defaultIsland)(args),
    [],
  );
  const toText = useCallback((error: unknown) => (latest.current.deps.errorText ?? defaultErrorText)(error), []);

  const [page, setPage] = useState(-2);
  const [home, setHome] = useState(-2);
  const [states, setStates] = useState<PermissionStates>({});
  const [island, setIsland] = useState(true);
  const [waiting, setWaiting] = useState<GuideStep | null>(null);
  const [busy, setBusy] = useState<GuideStep | null>(null);
  const [message, setMessage] = useState('');
  const confirmed = useRef(new Set<string>());

  const steps = useMemo(() => stepsFor(island), [island]);
  const statuses = useMemo(
    () => applyConfirmed({ ...states, accounts: accountsState(accounts.snapshot) }, confirmed.current),
    [states, accounts.snapshot],
  );
  const remaining = steps.filter((step) => !isSettled(statuses[step])).length;
  const summary = page >= steps.length;
  const step = page >= 0 && page < steps.length ? steps[page] : undefined;

  const refresh = useCallback(async () => {
    const [permissions, preferences] = await Promise.all([client.status(), islandPreferences({}).catch(() => null)]);
    const available = preferences?.available === true;
    const next: PermissionStates = { ...permissions };
    delete next.reminders;
    next.agents = agentsState(available, preferences?.agentHooks);
    setIsland(available);
    setStates(next);
    return applyConfirmed({ ...next, accounts: accountsState(latest.current.snapshot) }, confirmed.current);
  }, [client, islandPreferences]);

  // Focus and the core's change events.
  useEffect(() => {
    if (!active) return;
    const onFocus = () => void refresh().catch(() => undefined);
    window.addEventListener('focus', onFocus);
    const stop = client.subscribe((kind, status) => {
      if (kind === 'reminders' || !isPermissionKind(kind)) return;
      setStates((old) => applyConfirmed({ ...old, [kind]: status }, confirmed.current));
    });
    return () => {
      window.removeEventListener('focus', onFocus);
      stop();
    };
  }, [active, client, refresh]);

  // While a System Settings pane is open, the states are read again now and then.
  useEffect(() => {
    if (!active || waiting === null) return;
    let count = 0;
    const timer = setInterval(() => {
      count += 1;
      void refresh().catch(() => undefined);
      if (count >= WAIT_POLL_LIMIT) {
        clearInterval(timer);
        setWaiting(null);
      }
    }, WAIT_POLL_MS);
    return () => clearInterval(timer);
  }, [active, waiting, refresh]);

  const clearAll = () => {
    setWaiting(null);
    setMessage('');
  };
  const start = useCallback((to: number) => {
    setHome(to);
    setPage(to);
    clearAll();
  }, []);
  const next = useCallback(
    (from: number) => {
      clearAll();
      setPage(Math.min(from + 1, steps.length));
    },
    [steps.length],
  );
  const goNext = useCallback(
    (from: number) => {
      clearAll();
      const found = steps.findIndex((s, index) => index > from && !isSettled(statuses[s]));
      setPage(found === -1 ? steps.length : found);
    },
    [steps, statuses],
  );
  const go = useCallback((to: number) => {
    setMessage('');
    setPage(to);
  }, []);
  const back = useCallback(() => {
    clearAll();
    setPage((current) => Math.max(home, current - 1));
  }, [home]);
  const stopWaiting = useCallback(() => setWaiting(null), []);

  // A step that turns settled while its page is shown moves on by itself, once.
  const seen = useRef<{ page: number; settled: boolean }>({ page: -2, settled: false });
  const moveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const settledNow = step !== undefined && isSettled(statuses[step]);
  useEffect(() => {
    const before = seen.current;
    seen.current = { page, settled: settledNow };
    if (!active || step === undefined || step === 'accounts') return;
    if (before.page === page && !before.settled && settledNow) {
      setWaiting(null);
      clearTimeout(moveTimer.current);
      moveTimer.current = setTimeout(() => next(page), MOVE_ON_MS);
    }
  }, [active, page, step, settledNow, next]);
  useEffect(() => () => clearTimeout(moveTimer.current), [page]);

  const ask = useCallback(
    async (target: GuideStep) => {
      if (target === 'accounts') return;
      setBusy(target);
      setMessage('');
      try {
        if (target === 'agents') {
          const answer = await islandPreferences({ agentHooks: true });
          if (typeof answer.agentHookError === 'string') setMessage(answer.agentHookError);
          setStates((old) => ({ ...old, agents: agentsState(answer.available === true, answer.agentHooks) }));
        } else if (isPermissionKind(target)) {
          const answer = await requestWithGuide(target, client);
          if (answer === 'guiding') setWaiting(target);
          else setStates((old) => applyConfirmed({ ...old, [target]: answer }, confirmed.current));
        }
      } catch (error) {
        setMessage(toText(error));
      } finally {
        setBusy((current) => (current === target ? null : current));
      }
    },
    [client, islandPreferences, toText],
  );

  const confirm = useCallback((target: GuideStep) => {
    confirmed.current.add(target);
    setStates((old) => applyConfirmed(old, confirmed.current));
  }, []);

  return {
    page,
    home,
    statuses,
    island,
    waiting,
    busy,
    message,
    remaining,
    summary,
    steps,
    step,
    accounts,
    refresh,
    start,
    go,
    back,
    next,
    goNext,
    ask,
    confirm,
    stopWaiting,
  };
}

export type PermissionGuide = ReturnType<typeof usePermissionGuide>;
