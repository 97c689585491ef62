import { describe, expect, it } from 'vitest';
import {
  imageMimeFor,
  imageRefId,
  isImageSource,
  parseImageLine,
  referencedImageIds,
  sniffImageMime,
  stripCrop,
} from './imageRefs';

const ID = '0f8fad5b-d9cb-469f-a165-70867728950e';

describe('image references', () => {
  it.each([
    [`zarp-image:${ID}`, ID],
    [`zarp-image:${ID}#crop=0.1,0.2,0.5,0.5`, ID],
    [`zarp-image:${ID.toUpperCase()}`, undefined],
    [`zarp-image:${ID}#crop=x`, undefined],
    [` zarp-image:${ID}`, undefined],
  ])('%s', (source, id) => {
    expect(imageRefId(source)).toBe(id);
  });

  it('lists referenced ids once in order of first appearance', () => {
    const other = '11111111-2222-3333-4444-555555555555';
    expect(referencedImageIds(`a zarp-image:${other} b zarp-image:${ID} zarp-image:${other} zarp-image:short`)).toEqual(
      [other, ID],
    );
  });

  it('tells the type by the file type, else by the extension, and by the first bytes', () => {
    expect(imageMimeFor('', 'SHOT.PNG')).toBe('image/png');
    expect(imageMimeFor('', 'a.jpeg')).toBe('image/jpeg');
    expect(imageMimeFor('image/heic', 'a.png')).toBeUndefined();
    expect(imageMimeFor('', 'a.bmp')).toBeUndefined();
    expect(sniffImageMime(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))).toBe('image/png');
    expect(sniffImageMime(new Uint8Array([0xff, 0xd8, 0xff]))).toBe('image/jpeg');
    expect(sniffImageMime(new TextEncoder().encode('RIFF\0\0\0\0WEBP'))).toBe('image/webp');
    expect(sniffImageMime(new TextEncoder().encode('GIF87a'))).toBe('image/gif');
    expect(sniffImageMime(new Uint8Array([0x89, 0x50]))).toBeUndefined();
  });

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['data:image/png;base64,a b', false],
    ['https://example.org/a.png?x=1', true],
    ['http://[::1]:8080/a.png', true],
    ['https://user@example.org/a.png', false],
    ['javascript:alert(1)', false],
    ['https://exa mple.org/', false],
  ])('%s is a source: %s', (source, ok) => {
    expect(isImageSource(source)).toBe(ok);
  });

  it('parses an image line with width, alignment and crop', () => {
    expect(parseImageLine(` ![Shot|300|center](zarp-image:${ID}#crop=1,2) `)).toEqual({
      alt: 'Shot',
      src: `zarp-image:${ID}#crop=1,2`,
      width: 300,
      align: 'center',
      crop: '1,2',
    });
    expect(parseImageLine('![a](https://x.org/a.png) and text')).toBeUndefined();
    expect(parseImageLine('![a](not a source)')).toBeUndefined();
    expect(stripCrop(`zarp-image:${ID}#crop=1`)).toBe(`zarp-image:${ID}`);
  });
});
