import { describe, expect, it } from 'vitest';
import { assignOrderKeys, compareOrdered, isOrderKey, keyBetween, newOrderKey, readOrderKey } from './orderKeys';

describe('order keys', () => {
  it.each([
    ['a', 'b', 'a1'],
    ['z', undefined, 'z1'],
    ['', undefined, '1'],
    ['1', '3', '2'],
    ['0z', '1', '0z1'],
    ['a', 'b5', 'b'],
    ['A', 'z', 'Z'],
  ])('between %j and %j is %j', (a, b, key) => {
    expect(keyBetween(a, b)).toBe(key);
  });

  it('refuses a range that is empty or reversed', () => {
    expect(() => keyBetween('b', 'a')).toThrow('Invalid cloud order range');
    expect(() => keyBetween('a', 'a')).toThrow('Invalid cloud order range');
  });

  it('keeps inserting between two keys without ever ending in "0" or leaving the range', () => {
    let low = 'a';
    let high = 'b';
    for (let i = 0; i < 200; i += 1) {
      const key = newOrderKey(`id-${i}`, low, high);
      expect(isOrderKey(key)).toBe(true);
      expect(low < key && key < high).toBe(true);
      if (i % 2) low = key;
      else high = key;
    }
  });

  it('adds three characters of the id after the key between the neighbours', () => {
    const key = newOrderKey('x', 'a', 'b');
    expect(key.slice(0, 2)).toBe('a1');
    expect(key).toHaveLength(5);
    expect(newOrderKey('y', 'a', 'b')).not.toBe(key);
  });

  it.each([
    [3, 'L00000000000000031'],
    [2.9, 'L00000000000000021'],
    [-5, 'L00000000000000001'],
    [Number.MAX_VALUE, 'L90071992547409911'],
    ['a10', 'L00000000000000001'],
    [undefined, 'L00000000000000001'],
    ['abc', 'abc'],
  ])('reads position %j as %j', (position, key) => {
    expect(readOrderKey(position)).toBe(key);
  });

  it('numbers a list that has no positions by index', () => {
    expect(assignOrderKeys([{ id: 'a' }, { id: 'b' }, { id: 'c' }])).toEqual([0, 1, 2]);
  });

  it('keeps the longest increasing run and gives the others keys that restore the list order', () => {
    const items = [
      { id: 'a', position: 'B' },
      { id: 'moved', position: 'Z' },
      { id: 'b', position: 'C' },
      { id: 'new' },
      { id: 'c', position: 'D' },
    ];
    const keys = assignOrderKeys(items);
    expect(keys[0]).toBe('B');
    expect(keys[2]).toBe('C');
    expect(keys[4]).toBe('D');
    const read = keys.map((key, i) => ({ key: readOrderKey(key), id: items[i].id }));
    const sorted = [...read].sort(compareOrdered).map((entry) => entry.id);
    expect(sorted).toEqual(['a', 'moved', 'b', 'new', 'c']);
  });

  it('gives a new place to an element whose kept key equals an earlier one with others between', () => {
    const items = [
      { id: 'a', position: 'M' },
      { id: 'x', position: 'A' },
      { id: 'b', position: 'M' },
    ];
    const keys = assignOrderKeys(items);
    const read = keys.map((key, i) => ({ key: readOrderKey(key), id: items[i].id }));
    expect([...read].sort(compareOrdered).map((entry) => entry.id)).toEqual(['a', 'x', 'b']);
  });
});
