import { describe, expect, it } from 'vitest';
import failureCodeList from '../../../base/failure_codes.json';
import {
  CLOUD_DOCUMENT_MISSING,
  CLOUD_LOCAL_CHANGED,
  CLOUD_LOCAL_CONFLICT,
  CLOUD_STALE_ACCOUNT,
  CLOUD_WORKSPACE_BUSY,
  PersistenceRefusal,
  failureCode,
  failureText,
} from './failures';

describe('failureCode', () => {
  it.each([
    ['a command rejection that is the code', 'CLOUD_STALE_ACCOUNT', CLOUD_STALE_ACCOUNT],
    ['a rejection with a detail after the code', 'CLOUD_LOCAL_CHANGED: queue moved', CLOUD_LOCAL_CHANGED],
    ['an Error whose message carries the code', new Error('CLOUD_LOCAL_CONFLICT'), CLOUD_LOCAL_CONFLICT],
    ['a refusal of the engine', new PersistenceRefusal(CLOUD_WORKSPACE_BUSY), CLOUD_WORKSPACE_BUSY],
    ['a refusal sent as a JSON value', { error: 'CLOUD_DOCUMENT_MISSING' }, CLOUD_DOCUMENT_MISSING],
    ['a code listed for the core alone', 'CLOUD_QUEUE_FORMAT_UNSUPPORTED', 'CLOUD_QUEUE_FORMAT_UNSUPPORTED'],
    ['an unknown text', '本地数据库正忙', null],
    ['a longer word that merely starts like a code', 'CLOUD_LOCAL_CHANGED_LATER', null],
    ['a code not in the list', 'CLOUD_QUEUE_REPAIRED', null],
    ['the shell without a command', 'Command cloud_snapshot not found', null],
    ['a number', 42, null],
    ['null', null, null],
    ['undefined', undefined, null],
  ])('%s', (_case, error, code) => {
    expect(failureCode(error)).toBe(code);
  });

  it('recognises every code of the shared list', () => {
    const listed = failureCodeList.codes.map((entry) => entry.code);
    expect(listed.map((code) => failureCode(code))).toEqual(listed);
  });

  it('leaves the text verbatim: a refusal shows its code, a rejection its own text', () => {
    expect(failureText(new PersistenceRefusal(CLOUD_STALE_ACCOUNT))).toBe('CLOUD_STALE_ACCOUNT');
    expect(failureText('CLOUD_LOCAL_CHANGED: queue moved')).toBe('CLOUD_LOCAL_CHANGED: queue moved');
  });
});
