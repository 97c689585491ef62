// The front end's permission client (`permission_status`, `permission_request`,
// "permission-changed"), the permission list and the texts the core hands to
// the guide panel. Outside the desktop shell every permission is
// "unsupported" and nothing is asked.
import { invoke, isDesktopShell, listen } from '../ipc';
import { stopLater } from '../shell/stopLater';
import { currentLocale, messageText, type Locale } from '../shell/i18n';
import { DISTRIBUTION, isAppStoreDistribution, type Distribution } from '../shell/distribution';
import { PRODUCT_NAME } from '../shell/productName';
import { permissionLabels, permissionText } from './texts';

export const permissionKinds = [
  'notifications',
  'reminders',
  'microphone',
  'system-audio',
  'location',
  'accessibility',
  'screen-recording',
] as const;
export type PermissionKind = (typeof permissionKinds)[number];

export type PermissionState = 'granted' | 'denied' | 'notDetermined' | 'unsupported' | 'unknown';
export type RequestAnswer = PermissionState | 'guiding';
export type PermissionStates = Partial<Record<string, PermissionState>>;

export const PERMISSION_CHANGED_EVENT = 'permission-changed';

export function visiblePermissions(distribution: Distribution = DISTRIBUTION): PermissionKind[] {
  return permissionKinds.filter((kind) => !(kind === 'accessibility' && isAppStoreDistribution(distribution)));
}

export function isPermissionKind(value: unknown): value is PermissionKind {
  return typeof value === 'string' && (permissionKinds as readonly string[]).includes(value);
}

export interface PermissionClient {
  available: boolean;
  status(): Promise<PermissionStates>;
  request(kind: PermissionKind, texts: GuideTexts): Promise<RequestAnswer>;
  /** Answers a function that stops listening. */
  subscribe(callback: (kind: string, status: PermissionState) => void): () => void;
}

const unsupportedStates = (): PermissionStates =>
  Object.fromEntries(permissionKinds.map((kind) => [kind, 'unsupported' as const]));

export function createPermissionClient(desktop: boolean = isDesktopShell()): PermissionClient {
  if (!desktop)
    return {
      available: false,
      status: () => Promise.resolve(unsupportedStates()),
      request: () => Promise.resolve('unsupported'),
      subscribe: () => () => undefined,
    };
  return {
    available: true,
    status: () => invoke<PermissionStates>('permission_status'),
    request: (kind, texts) => invoke<RequestAnswer>('permission_request', { kind, texts }),
    subscribe: (callback) =>
      stopLater(
        listen<{ kind?: unknown; status?: unknown }>(PERMISSION_CHANGED_EVENT, ({ payload }) => {
          if (typeof payload?.kind === 'string' && typeof payload.status === 'string')
            callback(payload.kind, payload.status as PermissionState);
        }),
      ),
  };
}

const shared = new Map<boolean, PermissionClient>();
/** The page's client (one per kind of page, so that its identity stays put). */
export function permissionClient(desktop: boolean = isDesktopShell()): PermissionClient {
  let client = shared.get(desktop);
  if (!client) shared.set(desktop, (client = createPermissionClient(desktop)));
  return client;
}

export interface GuideTexts {
  title: string;
  hint: string;
  appName: string;
  permission: string;
  done: string;
  granted: string;
  close: string;
}

/** The texts the guide panel shows beside System Settings for a kind. */
export function guideTexts(kind: PermissionKind, locale: Locale = currentLocale()): GuideTexts {
  const permission = messageText(permissionLabels[kind].name, locale);
  const vars = { app: PRODUCT_NAME, permission };
  const [title, hint] =
    kind === 'accessibility' || kind === 'system-audio' || kind === 'screen-recording'
      ? (['drag_title', 'or_click_hint'] as const)
      : kind === 'notifications'
        ? (['notifications_title', 'notifications_hint'] as const)
        : (['turn_on_title', 'find_hint'] as const);
  return {
    title: permissionText(title, locale, vars),
    hint: permissionText(hint, locale, vars),
    appName: PRODUCT_NAME,
    permission,
    done: permissionText('done', locale),
    granted: permissionText('granted_text', locale, vars),
    close: permissionText('close', locale),
  };
}

export function requestWithGuide(
  kind: PermissionKind,
  client: PermissionClient = permissionClient(),
  locale: Locale = currentLocale(),
): Promise<RequestAnswer> {
  return client.request(kind, guideTexts(kind, locale));
}
