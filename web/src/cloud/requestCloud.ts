// The authenticated call to the cloud API for one owner. This build has no
// cloud service configured, so every call answers that the cloud is not set
// up; callers show that like any other failure.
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

export const requestCloud: CloudRequest = async () => {
  throw new CloudUnavailable();
};
