// The recording commands and dictation through the real program and its
// native module, as this build has them: the commands reach the module on
// the main thread and bring its answers back. A build without the audio
// backend (ZARP_RECORDER_AUDIO) has no microphone; dictation has no
// recogniser on Linux.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { callInPage, callOk, closeFirstRunGuide, inPage, startApp } from './harness.mjs';

let app;

before(async () => {
  app = await startApp({});
  await closeFirstRunGuide(app);
});

after(async () => {
  await app?.stop();
});

const call = (command, args) => inPage(app.driver, callInPage, command, args);

test('a start without the audio backend answers the recorder text and records nothing', async () => {
  assert.equal(await callOk(app, 'recording_available'), true);
  const started = await call('recording_start', { taskId: 'task-1', owner: 'user-1' });
  assert.deepEqual(started, { result: 'reject', value: '没有可用的麦克风' });
  assert.equal(await callOk(app, 'recording_status'), null);
  assert.deepEqual(await call('recording_stop', {}), { result: 'reject', value: '没有正在进行的录音' });
  assert.deepEqual(await call('recording_set_paused', { paused: true }), {
    result: 'reject',
    value: '没有正在进行的录音',
  });
  assert.deepEqual(await callOk(app, 'recording_pending'), []);
});

test('dictation ends at once unavailable', async () => {
  const status = await callOk(app, 'chat_speech', { action: 'start', session: 's1', locale: 'zh-CN' });
  assert.deepEqual(status, { session: 's1', state: 'error', text: '', error: 'unavailable', level: 0 });
  assert.deepEqual(await call('chat_speech', { action: 'pause', session: 's1', locale: '' }), {
    result: 'reject',
    value: 'Invalid speech request',
  });
});
