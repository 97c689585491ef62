// The recording commands and dictation through the real program and its
// native module: the commands reach the module on the main thread and bring
// its answers back. Without a sound server there is no microphone; with a
// private PulseAudio daemon (a 440 Hz sine source for the microphone, an
// 880 Hz tone into a null sink for the computer's sound) a recording ends
// as 16 kHz mono AAC in the recordings folder, listed as pending.
// Dictation has no recogniser on Linux.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { callInPage, callOk, closeFirstRunGuide, inPage, startApp } from './harness.mjs';
import { startPulse } from './pulse-daemon.mjs';

const call = (app, command, args) => inPage(app.driver, callInPage, command, args);

function findFile(folder, name) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    } else if (entry.name === name) return path;
  }
  return null;
}

describe('without a sound server', () => {
  let app;
  before(async () => {
    // A server that is not there, whatever the desktop running the tests has.
    app = await startApp({ env: { PULSE_SERVER: `unix:${join(tmpdir(), 'zarp-e2e-no-pulse', 'native')}` } });
    await closeFirstRunGuide(app);
  });
  after(async () => {
    await app?.stop();
  });

  test('a start answers the recorder text and records nothing', async () => {
    assert.equal(await callOk(app, 'recording_available'), true);
    const started = await call(app, 'recording_start', { taskId: 'task-1', owner: 'user-1' });
    assert.deepEqual(started, { result: 'reject', value: '没有可用的麦克风' });
    assert.equal(await callOk(app, 'recording_status'), null);
    assert.deepEqual(await call(app, 'recording_stop', {}), { result: 'reject', value: '没有正在进行的录音' });
    assert.deepEqual(await call(app, 'recording_set_paused', { paused: true }), {
      result: 'reject',
      value: '没有正在进行的录音',
    });
    assert.deepEqual(await callOk(app, 'recording_pending'), []);
  });

  test('dictation ends at once unavailable', async () => {
    const status = await callOk(app, 'chat_speech', { action: 'start', session: 's1', locale: 'zh-CN' });
    assert.deepEqual(status, { session: 's1', state: 'error', text: '', error: 'unavailable', level: 0 });
    assert.deepEqual(await call(app, 'chat_speech', { action: 'pause', session: 's1', locale: '' }), {
      result: 'reject',
      value: 'Invalid speech request',
    });
  });
});

describe('on a private PulseAudio daemon', () => {
  let pulse;
  let app;
  before(async () => {
    pulse = await startPulse();
    app = await startApp({ env: { PULSE_SERVER: pulse.server } });
    await closeFirstRunGuide(app);
  });
  after(async () => {
    await app?.stop();
    await pulse?.stop();
  });

  test('a recording of three seconds becomes 16 kHz mono AAC, pending for its task', async () => {
    const started = await callOk(app, 'recording_start', { taskId: 'task-7', owner: 'user-1' });
    assert.equal(started.taskId, 'task-7');
    assert.equal(started.systemAudio, true);
    // Recording takes real time.
    await sleep(3000);
    const stopped = await callOk(app, 'recording_stop', {});
    assert.match(stopped.id, /^[0-9a-f]{32}$/);
    assert.equal(stopped.systemAudio, true);
    assert.equal(stopped.incomplete, false, pulse.log());
    assert.ok(stopped.durationMs >= 1000, `${stopped.durationMs} ms`);

    const audio = findFile(app.home, `${stopped.id}.m4a`);
    assert.ok(audio, 'the recording is in the recordings folder');
    const probe = JSON.parse(
      execFileSync('ffprobe', [
        '-v',
        'error',
        '-show_entries',
        'stream=codec_name,sample_rate,channels:format=duration',
        '-of',
        'json',
        audio,
      ]),
    );
    assert.deepEqual(probe.streams[0], { codec_name: 'aac', sample_rate: '16000', channels: 1 });
    assert.ok(Math.abs(Number(probe.format.duration) * 1000 - stopped.durationMs) < 100, probe.format.duration);
    // The track files are gone; the mix and the record stay.
    const folder = join(audio, '..');
    assert.deepEqual(readdirSync(folder).sort(), [`${stopped.id}.json`, `${stopped.id}.m4a`]);

    const pending = await callOk(app, 'recording_pending');
    assert.equal(pending.length, 1);
    assert.equal(pending[0].id, stopped.id);
    assert.equal(pending[0].taskId, 'task-7');
    assert.equal(pending[0].owner, 'user-1');
    assert.equal(pending[0].durationMs, stopped.durationMs);
    assert.equal(pending[0].systemAudio, true);
    assert.equal(await callOk(app, 'recording_status'), null);
  });
});
