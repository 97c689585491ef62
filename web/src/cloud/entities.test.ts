import { describe, expect, it } from 'vitest';
import {
  compareRevisions,
  entityKey,
  isEntityId,
  normalizeValue,
  parseRevision,
  refuseCredentials,
  utf8Length,
} from './entities';

describe('revisions', () => {
  it.each(['0123', '00', '-1', '1.0', ' 1', '', '9223372036854775808'])('refuses %j', (text) => {
    expect(() => parseRevision(text)).toThrow('Invalid cloud revision');
  });

  it('reads the largest revision and compares by value, not as text', () => {
    expect(parseRevision('9223372036854775807')).toBe(9223372036854775807n);
    expect(compareRevisions('10', '9')).toBe(1);
    expect(compareRevisions('0', '0')).toBe(0);
  });
});

describe('record values', () => {
  it('drops device-only and credential keys at every depth and undefined members', () => {
    const value = normalizeValue({
      title: 't',
      draft: 'x',
      nested: [{ api_key: 'k', Access_Token: 'a', keep: 1, gone: undefined }],
      remoteSync: {},
    });
    expect(value).toEqual({ title: 't', nested: [{ keep: 1 }] });
  });

  it.each([[Number.NaN], [Infinity], [new Date(0)], [() => 1], [1n]])('refuses %s', (bad) => {
    expect(() => normalizeValue({ bad })).toThrow('Invalid cloud JSON value');
  });

  it('finds credential keys however they are spelt', () => {
    expect(() => refuseCredentials({ a: [{ 'Client-Secret': 'x' }] })).toThrow(
      'Structured credentials cannot be synchronized',
    );
    expect(() => refuseCredentials({ a: 'password' })).not.toThrow();
  });

  it('takes ids of up to 200 UTF-8 bytes without control characters', () => {
    expect(isEntityId('é'.repeat(100))).toBe(true);
    expect(isEntityId('é'.repeat(101))).toBe(false);
    expect(isEntityId('a\u0085b')).toBe(false);
    expect(isEntityId('')).toBe(false);
    expect(entityKey('task', 'x')).toBe('["task","x"]');
  });
});

describe('sizes', () => {
  it.each(['plain', 'é', '日本語', '😀 and 😀', '\ud800 lone surrogate', ''])('counts %j as UTF-8 does', (text) => {
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});
