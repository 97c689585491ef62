import { describe, expect, it } from 'vitest';
import { googleColorId } from './googleColors';

describe('Google colour ids', () => {
  it.each([
    ['#3a6fd8', '9'],
    ['#7A5BC7', '3'],
    ['#3c9a5f', '10'],
    ['#d9772b', '6'],
    ['#a4bdfc', '1'],
    ['#dc2127', '11'],
    ['#ff0000', '11'],
    ['#ffffff', '8'],
    ['#000000', '10'],
    ['#52b84a', '10'],
    ['not a colour', null],
  ])('%s → %s', (color, id) => {
    expect(googleColorId(color)).toBe(id);
  });
});
