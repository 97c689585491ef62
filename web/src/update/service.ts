// The thin layer over the shell's updater operations, chosen once per page.
import { Channel, UnsupportedCapabilityError, invoke, isDesktopShell } from '../ipc';
import { isAppStoreDistribution } from '../shell/distribution';

export const CHECK_TIMEOUT_MS = 15000;
export const DOWNLOAD_TIMEOUT_MS = 600000;

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** A release the endpoint offered; the shell keeps its downloaded bytes under `rid`. */
export interface UpdateHandle {
  readonly version: string;
  readonly body: string;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  close(): Promise<void>;
}

export interface UpdateService {
  readonly available: boolean;
  check(): Promise<UpdateHandle | null>;
  restart(): Promise<void>;
}

interface CheckAnswer {
  rid: number;
  version: string;
  body?: string | null;
}

const CAPABILITY = 'updates';

function shellHandle(answer: CheckAnswer): UpdateHandle {
  return {
    version: answer.version,
    body: answer.body ?? '',
    async download(onEvent) {
      const channel = new Channel<DownloadEvent>(onEvent);
      try {
        await invoke(
          'plugin:updater|download',
          { rid: answer.rid, onEvent: channel, timeout: DOWNLOAD_TIMEOUT_MS },
          { capability: CAPABILITY },
        );
      } finally {
        channel.close();
      }
    },
    async install() {
      await invoke('plugin:updater|install', { rid: answer.rid }, { capability: CAPABILITY });
    },
    async close() {
      await invoke('plugin:resources|close', { rid: answer.rid }, { capability: CAPABILITY });
    },
  };
}

const shellService: UpdateService = {
  available: true,
  async check() {
    const answer = await invoke<CheckAnswer | null>(
      'plugin:updater|check',
      { timeout: CHECK_TIMEOUT_MS, headers: { 'Cache-Control': 'no-cache' } },
      { capability: CAPABILITY },
    );
    return answer ? shellHandle(answer) : null;
  },
  async restart() {
    await invoke('plugin:process|restart', {}, { capability: CAPABILITY });
  },
};

const fallbackService: UpdateService = {
  available: false,
  check: () => Promise.reject(new UnsupportedCapabilityError(CAPABILITY)),
  restart: () => Promise.reject(new UnsupportedCapabilityError(CAPABILITY)),
};

export function chooseUpdateService(
  desktop: boolean = isDesktopShell(),
  appStore: boolean = isAppStoreDistribution(),
): UpdateService {
  return desktop && !appStore ? shellService : fallbackService;
}
