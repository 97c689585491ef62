// The settings page's calls to the cloud API for cloud MCP connections,
// approvals and client consent.
import type { CloudRequest } from '../cloud/requestCloud';
import { isPlainObject } from '../workspace/records';
import { fail } from './errors';

export const MCP_REQUEST_FAILED = 'MCP_REQUEST_FAILED';

export interface CloudApproval {
  id: string;
  digest: string;
  summary?: string;
  source?: string;
  timeZone?: string;
  changes?: unknown;
  expiresAt?: number;
}

export interface CloudConnection {
  id: string;
  name?: string;
  scopes?: string[];
  revoked?: boolean;
  approvals?: CloudApproval[];
}

export interface CloudClient {
  client_id: string;
  name?: string;
}

async function call(cloud: CloudRequest, owner: string, method: string, path: string, body?: unknown) {
  const reply = await cloud(owner, method, path, body);
  const empty = reply.body === undefined || reply.body === null || reply.body === '';
  if (reply.status < 200 || reply.status > 299 || (empty && method !== 'DELETE')) fail(MCP_REQUEST_FAILED);
  return reply.body;
}

const listIn = (body: unknown, key: string): unknown[] =>
  Array.isArray(body) ? body : isPlainObject(body) && Array.isArray(body[key]) ? (body[key] as unknown[]) : [];

export function mcpCloud(cloud: CloudRequest, owner: string) {
  return {
    async connections(): Promise<CloudConnection[]> {
      const body = await call(cloud, owner, 'GET', '/api/v1/mcp/connections');
      return listIn(body, 'connections').filter(
        (c): c is CloudConnection => isPlainObject(c) && typeof c.id === 'string',
      );
    },
    async revoke(connectionId: string): Promise<void> {
      await call(cloud, owner, 'DELETE', `/api/v1/mcp/connections/${encodeURIComponent(connectionId)}`);
    },
    async decide(connectionId: string, approval: CloudApproval, approve: boolean): Promise<unknown> {
      return call(cloud, owner, 'POST', `/api/v1/mcp/connections/${encodeURIComponent(connectionId)}/approval`, {
        id: approval.id,
        digest: approval.digest,
        approve,
      });
    },
    async clients(): Promise<CloudClient[]> {
      const body = await call(cloud, owner, 'GET', '/api/v1/mcp/clients');
      return listIn(body, 'clients').filter(
        (c): c is CloudClient => isPlainObject(c) && typeof c.client_id === 'string',
      );
    },
    async consent(authorization: Record<string, string>, scopes: string[], resources: unknown): Promise<string> {
      const body = await call(cloud, owner, 'POST', '/api/v1/mcp/consent', { authorization, scopes, resources });
      if (!isPlainObject(body) || typeof body.redirectUrl !== 'string') return fail(MCP_REQUEST_FAILED);
      return body.redirectUrl;
    },
  };
}

/** The "authorize" query parameter: a JSON object of text values. */
export function parseAuthorization(text: string): Record<string, string> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fail('INVALID_AUTHORIZATION');
  }
  if (!isPlainObject(value) || Object.values(value).some((v) => typeof v !== 'string')) fail('INVALID_AUTHORIZATION');
  return value as Record<string, string>;
}
