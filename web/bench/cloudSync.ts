// Speed of the cloud sync engine against the fake cloud (its own program,
// over HTTPS): a first sync of a 5,000-record workspace (registration, the
// snapshot's ten pages, the merge and the queue commits, the pull) against
// the bare transfer of the same ten pages with the same HTTPS client, and a
// push of 500 local edits (five operations of 100). The queue is the
// in-memory core's, so the core's SQLite commits are not in these figures.
// Run: npm run bench:cloud -- [rounds]   (needs build/src/cloud/auth/zarp_fake_cloud_server)
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { createInterface } from 'node:readline';
import { createQueueAccess, type CloudAccount } from '../src/cloud/backend';
import { createSyncEngine } from '../src/cloud/engine';
import { entityKey } from '../src/cloud/entities';
import type { CloudReply } from '../src/cloud/requestCloud';
import { createMemoryCore } from '../src/cloud/testing/memoryCloud';
import { OWNER, emptyQueue } from '../src/cloud/testing/queueFixture';

const RECORDS = 5000;
const EDITS = 500;
const DEVICE = '11111111-2222-4333-8444-555555555555';
const rounds = Number(process.argv[2] ?? 5);
// Run from web/ (npm does): the ci build's fake beside it.
const server =
  process.env.ZARP_FAKE_CLOUD_SERVER ?? resolve(process.cwd(), '../build/src/cloud/auth/zarp_fake_cloud_server');

interface Fake {
  request: (method: string, path: string, body?: unknown) => Promise<CloudReply>;
  account: CloudAccount;
  stop: () => void;
}

async function startFake(): Promise<Fake> {
  const dir = mkdtempSync(join(tmpdir(), 'zarp-cloud-bench-'));
  const child = spawn(server, ['--dir', dir, '--user', 'alice@example.com:alice-password'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  interface Ready {
    httpsPort: number;
    caFile: string;
    config: { backendUrl: string; supabaseUrl: string; publishableKey: string };
  }
  const info = await new Promise<Ready>((res) =>
    createInterface({ input: child.stdout }).once('line', (line) => res(JSON.parse(line) as Ready)),
  );
  const ca = readFileSync(info.caFile);
  const exchange = (host: string, method: string, path: string, headers: Record<string, string>, body?: unknown) =>
    new Promise<CloudReply>((res, rej) => {
      const data = body === undefined ? undefined : JSON.stringify(body);
      const req = httpsRequest(
        {
          host: '127.0.0.1',
          port: info.httpsPort,
          servername: host,
          ca,
          method,
          path,
          headers: { Host: host, ...(data ? { 'Content-Type': 'application/json' } : {}), ...headers },
        },
        (reply) => {
          let text = '';
          reply.setEncoding('utf8');
          reply.on('data', (chunk: string) => (text += chunk));
          reply.on('end', () => res({ status: reply.statusCode ?? 0, body: text ? JSON.parse(text) : null }));
        },
      );
      req.on('error', rej);
      req.end(data);
    });
  const apiHost = new URL(info.config.backendUrl).host;
  const signIn = await exchange(
    new URL(info.config.supabaseUrl).host,
    'POST',
    '/auth/v1/token?grant_type=password',
    { apikey: info.config.publishableKey },
    { email: 'alice@example.com', password: 'alice-password' },
  );
  const bearer = { Authorization: `Bearer ${(signIn.body as { access_token: string }).access_token}` };
  const request = (method: string, path: string, body?: unknown) => exchange(apiHost, method, path, bearer, body);
  const boot = (await request('GET', '/api/v1/sync/bootstrap')).body as { userId: string; workspaceId: string };
  return {
    request,
    account: {
      owner: OWNER,
      userId: boot.userId,
      workspaceId: boot.workspaceId,
      email: 'alice@example.com',
      config: info.config,
    },
    stop: () => {
      child.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

const task = (i: number, title = `Task number ${i}`) => ({
  id: `task-${i}`,
  title,
  status: 'unscheduled',
  hours: 1,
  projectId: '',
  cloudPosition: i,
  notes: 'n'.repeat(120),
});

async function seed(fake: Fake): Promise<void> {
  for (let op = 0; op * 100 < RECORDS; op += 1) {
    const mutations = Array.from({ length: 100 }, (_, k) => {
      const i = op * 100 + k;
      return { entityType: 'task', entityId: `task-${i}`, action: 'put', baseRevision: '0', data: task(i) };
    });
    const operationId = `0000aaaa-0000-4000-8000-${String(op + 1).padStart(12, '0')}`;
    const reply = await fake.request('POST', '/api/v1/sync/push', {
      protocolVersion: 1,
      deviceId: '22222222-2222-4222-8222-222222222222',
      operationId,
      source: 'user',
      mutations,
    });
    if (reply.status !== 200) throw new Error(`seeding: ${reply.status}`);
  }
}

async function bareTransfer(fake: Fake): Promise<number> {
  let after: string | undefined;
  let pages = 0;
  for (;;) {
    const query = `deviceId=${DEVICE}&limit=500${after !== undefined ? `&after=${encodeURIComponent(after)}` : ''}`;
    const body = (await fake.request('GET', `/api/v1/sync/snapshot?${query}`)).body as { nextAfter?: string };
    pages += 1;
    if (typeof body.nextAfter !== 'string') return pages;
    after = body.nextAfter;
  }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const bare: number[] = [];
const first: number[] = [];
const push: number[] = [];
for (let round = 0; round < rounds; round += 1) {
  const fake = await startFake();
  try {
    await seed(fake);
    let start = performance.now();
    if ((await bareTransfer(fake)) !== 10) throw new Error('expected ten pages');
    bare.push(performance.now() - start);

    const { core, backend: coreBackend } = createMemoryCore({ state: emptyQueue() });
    let uuid = 0;
    const engine = createSyncEngine({
      clock: () => Date.now(),
      owner: () => core.owner,
      sessionEpoch: () => 0,
      busy: () => false,
      queue: createQueueAccess(coreBackend),
      backend: {
        accounts: async () => [fake.account],
        request: (_owner, method, path, body) => fake.request(method, path, body),
      },
      publish: () => undefined,
      uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
      device: { platform: 'linux', appVersion: '0.1.0' },
    });
    start = performance.now();
    await engine.run();
    first.push(performance.now() - start);
    if (Object.keys(core.state!.desired).length !== RECORDS) throw new Error('the first sync missed records');

    // 500 local edits, due at once, each on the backend's current revision.
    const state = core.state!;
    for (let i = 0; i < EDITS; i += 1) {
      const key = entityKey('task', `task-${i * 10}`);
      const record = { entityType: 'task', entityId: `task-${i * 10}`, data: task(i * 10, `Edited ${i}`) };
      state.desired[key] = record;
      state.dirty[key] = { baseRevision: state.remote[key].revision, record, changedAt: 0, pendingSince: 0 };
    }
    core.generation += 1;
    start = performance.now();
    await engine.run();
    push.push(performance.now() - start);
    if (Object.keys(core.state!.dirty).length !== 0) throw new Error('edits left unpushed');
  } finally {
    fake.stop();
  }
}

const fmt = (values: number[]) => values.map((t) => t.toFixed(0)).join(' ');
console.log(`bare transfer of the 10 snapshot pages (${RECORDS} records): median ${median(bare).toFixed(1)} ms`);
console.log(`first sync of ${RECORDS} records: median ${median(first).toFixed(1)} ms`);
console.log(`push of ${EDITS} edits: median ${median(push).toFixed(1)} ms`);
console.log(`ratio first sync / bare transfer: ${(median(first) / median(bare)).toFixed(2)}`);
console.log(`rounds ${rounds}; bare ${fmt(bare)}; first ${fmt(first)}; push ${fmt(push)}`);
