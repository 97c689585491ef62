// The harness's guard against left processes: a suite that leaves a process
// of its run behind fails, names it and kills it, however it got away; a
// suite that ends what it started passes. The suites run as node --test runs
// them, in a process of their own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// The runner tells the files it starts that they run under it; the inner
// run is a runner of its own.
const { NODE_TEST_CONTEXT: _outerRunner, ...environment } = process.env;

// Whether `pid` still runs (a zombie waiting for its parent has ended).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

for (const { leave, fails } of [
  { leave: 'daemon', fails: true },
  { leave: 'child', fails: true },
  { leave: 'none', fails: false },
]) {
  test(`a suite that leaves ${leave === 'none' ? 'nothing' : `a ${leave}`} ${fails ? 'fails' : 'passes'}`, () => {
    const scratch = mkdtempSync(join(tmpdir(), 'zarp-e2e-harness-'));
    try {
      const pidFile = join(scratch, 'pid');
      const run = spawnSync(process.execPath, ['--test', join(here, 'fixtures/leaving-suite.mjs')], {
        env: { ...environment, ZARP_FIXTURE_LEAVE: leave, ZARP_FIXTURE_PID_FILE: pidFile },
        encoding: 'utf8',
      });
      const pid = Number(readFileSync(pidFile, 'utf8'));
      const output = run.stdout + run.stderr;
      assert.equal(run.status !== 0, fails, output);
      assert.equal(output.includes(`${pid} sleep 300`), fails, output);
      assert.equal(running(pid), false, 'the left process is killed');
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });
}
