// The authenticated call to the cloud API for one owner: the core's
// cloud_request, which holds the session and sends the bearer token (the
// page never sees it). A plain browser has no cloud client in this build, so
// there every call answers that the cloud is not set up; callers show that
// like any other failure.
import { invoke } from '../ipc';
import { isDesktopShell } from '../ipc/internals';

export interface CloudReply {
  status: number;
  body: unknown;
}

export type CloudRequest = (owner: string, method: string, path: string, body?: unknown) => Promise<CloudReply>;

export const CLOUD_NOT_CONFIGURED = 'CLOUD_NOT_CONFIGURED';

export class CloudUnavailable extends Error {
  readonly code = CLOUD_NOT_CONFIGURED;
  constructor() {
    super(CLOUD_NOT_CONFIGURED);
    this.name = 'CloudUnavailable';
  }
}

export const requestCloud: CloudRequest = async (owner, method, path, body) => {
  if (!isDesktopShell()) throw new CloudUnavailable();
  return invoke<CloudReply>('cloud_request', { owner, method, path, ...(body !== undefined ? { body } : {}) });
};
