// Agents that an earlier start left running are stopped by the next start:
// a run folder whose owner has exited and whose agent still runs (ignoring
// SIGTERM) gets its agent's process group killed and is removed, with one line
// on standard error; look-alikes (a link to such a folder, a folder open to
// others) are left alone, and so is the agent they name.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp } from './harness.mjs';

const root = mkdtempSync(join(tmpdir(), 'zarp-e2e-leftover-'));
const agents = [];
after(() => {
  for (const agent of agents) {
    try {
      process.kill(-agent.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  rmSync(root, { recursive: true, force: true });
});

// A stand-in agent leading a process group of its own, deaf to SIGTERM.
function startAgent() {
  const agent = spawn('/bin/sh', ['-c', "trap '' TERM; exec sleep 300"], { detached: true, stdio: 'ignore' });
  agent.ended = new Promise((resolve) => agent.on('exit', (code, signal) => resolve(signal ?? code)));
  agents.push(agent);
  return agent;
}

// The process's start in clock ticks after boot, as the program reads it.
function startTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19];
}

// Running, not merely waiting to be collected.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

// The shell has set SIGTERM aside and become the sleep.
async function settled(agent) {
  for (let i = 0; i < 200; i++) {
    if (readFileSync(`/proc/${agent.pid}/comm`, 'utf8').trim() === 'sleep') return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`stand-in agent ${agent.pid} did not start`);
}

function plantRunFolder(folder, ownerRecord, mode = 0o700) {
  mkdirSync(folder, { mode: 0o700 });
  writeFileSync(join(folder, 'owner.json'), ownerRecord, { mode: 0o600 });
  chmodSync(folder, mode);
}

test('a leftover agent is killed at start-up and the look-alikes are kept', async () => {
  const runtime = join(root, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  const runFolders = join(runtime, 'app.zarp.calendar');
  mkdirSync(runFolders, { mode: 0o700 });

  const deadOwner = spawnSync('/bin/true').pid;
  const leftover = startAgent();
  const bystander = startAgent();
  await settled(leftover);
  await settled(bystander);
  const record = (child) =>
    JSON.stringify({ appPid: deadOwner, childPid: child.pid, childStarted: startTicks(child.pid) });

  plantRunFolder(join(runFolders, 'zarp-calendar-agent-leftover1'), record(leftover));
  const outside = join(root, 'outside');
  plantRunFolder(outside, record(bystander));
  symlinkSync(outside, join(runFolders, 'zarp-calendar-agent-link1'));
  plantRunFolder(join(runFolders, 'zarp-calendar-agent-open1'), record(bystander), 0o755);

  const app = await startApp({ env: { XDG_RUNTIME_DIR: runtime } });
  try {
    const line = '已停止 1 个上次遗留的 Agent 进程';
    const stderr = join(app.state, 'stderr');
    await app.waitFor(() => existsSync(stderr) && readFileSync(stderr, 'utf8').includes(line), {
      what: 'the start to report the stopped agent',
    });
    assert.equal(await leftover.ended, 'SIGKILL');
    assert.equal(existsSync(join(runFolders, 'zarp-calendar-agent-leftover1')), false);
    assert.ok(lstatSync(join(runFolders, 'zarp-calendar-agent-link1')).isSymbolicLink());
    assert.ok(existsSync(join(outside, 'owner.json')));
    assert.ok(existsSync(join(runFolders, 'zarp-calendar-agent-open1', 'owner.json')));
    assert.ok(alive(bystander.pid));
    assert.equal(readFileSync(stderr, 'utf8').split(line).length, 2, 'the line is written once');
  } finally {
    await app.stop();
  }
});
