// The guide's steps and the rules over their states, apart from React so
// that the hook and the pages share them.
import { DISTRIBUTION, isAppStoreDistribution, type Distribution } from '../shell/distribution';
import { ONBOARDING_PROVIDERS, type OnboardingProvider } from '../shell/onboardingWindow';
import type { PermissionState, PermissionStates } from './permissionClient';

export const guideSteps = [
  'notifications',
  'accounts',
  'location',
  'agents',
  'accessibility',
  'screen-recording',
  'microphone',
  'system-audio',
] as const;
export type GuideStep = (typeof guideSteps)[number];

export function stepsFor(island: boolean, distribution: Distribution = DISTRIBUTION): GuideStep[] {
  return guideSteps.filter(
    (step) => !(step === 'accessibility' && isAppStoreDistribution(distribution)) && !(step === 'agents' && !island),
  );
}

export interface AccountEntry {
  id: OnboardingProvider;
  connected: boolean;
  account: string;
}
export interface AccountsSnapshot {
  accounts: AccountEntry[];
}
export interface GuideAccounts {
  snapshot: AccountsSnapshot | null;
  connect: (id: OnboardingProvider) => void;
}

/** The snapshot from the account areas' state (a list of connected providers). */
export function snapshotOf(state: unknown): AccountsSnapshot {
  const connected = (state as { connected?: unknown } | null)?.connected;
  const list = Array.isArray(connected) ? connected : [];
  return { accounts: ONBOARDING_PROVIDERS.map((id) => ({ id, connected: list.includes(id), account: '' })) };
}

export function accountsState(snapshot: AccountsSnapshot | null): PermissionState {
  if (!snapshot) return 'unknown';
  return snapshot.accounts.some((a) => a.connected) ? 'granted' : 'notDetermined';
}

export function agentsState(available: boolean, hooks: unknown): PermissionState {
  if (!available) return 'unsupported';
  return hooks === true ? 'granted' : 'notDetermined';
}

export const isSettled = (state: PermissionState | undefined) => state === 'granted' || state === 'unsupported';

/** Steps the user confirmed by hand count as granted while their state is unreadable. */
export function applyConfirmed(states: PermissionStates, confirmed: ReadonlySet<string>): PermissionStates {
  const out = { ...states };
  for (const step of confirmed) if (out[step] === undefined || out[step] === 'unknown') out[step] = 'granted';
  return out;
}

export type StepButton = 'granted' | 'confirm' | 'allow' | 'waiting' | 'settings';

export function stepButtonState(state: PermissionState | undefined, waiting: boolean): StepButton {
  if (isSettled(state)) return 'granted';
  if (state === 'unknown') return waiting ? 'confirm' : 'allow';
  if (waiting) return 'waiting';
  return state === 'denied' ? 'settings' : 'allow';
}
