// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from '../shell/base64';
import { createNoteImages, fileSourceUrl, type ImageAsset, type NoteImageBackend } from './noteImages';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2]);

/** An image store in memory that answers as the core does. */
function memoryBackend(withUrl = false): NoteImageBackend & { images: Map<string, ImageAsset> } {
  const images = new Map<string, ImageAsset>();
  return {
    images,
    save: async (owner, id, asset) => {
      if (images.has(`${owner}/${id}`)) throw new Error('NOTE_IMAGE_STORAGE');
      images.set(`${owner}/${id}`, asset);
    },
    read: async (owner, id) => {
      const found = images.get(`${owner}/${id}`);
      if (!found) throw new Error('NOTE_IMAGE_MISSING');
      return found;
    },
    ...(withUrl ? { url: (id: string) => fileSourceUrl(id, 'note-image') } : {}),
  };
}

function setup(withUrl = false, remote: 'stored' | 'pending' | 'unavailable' = 'unavailable') {
  const backend = memoryBackend(withUrl);
  let n = 0;
  const ids = () => `00000000-0000-4000-8000-00000000000${(n += 1)}`;
  const images = createNoteImages({
    backend,
    owner: () => 'local',
    fetchRemote: async (id) => {
      if (remote === 'stored') backend.images.set(`local/${id}`, { mime: 'image/png', data: bytesToBase64(PNG) });
      return remote;
    },
    now: () => 1234,
    newId: ids,
  });
  return { backend, images };
}

describe('inserting images', () => {
  it('stores each file and answers its image line with a cleaned name', async () => {
    const { backend, images } = setup();
    const lines = await images.insertNoteImages([
      new File([PNG], 'SHOT[1]\nX.PNG'),
      new File([JPEG], 'b.jpg', { type: 'image/jpeg' }),
    ]);
    expect(lines).toEqual([
      '![SHOT 1  X.PNG](zarp-image:00000000-0000-4000-8000-000000000001)',
      '![b.jpg](zarp-image:00000000-0000-4000-8000-000000000002)',
    ]);
    expect(backend.images.get('local/00000000-0000-4000-8000-000000000001')).toEqual({
      mime: 'image/png',
      data: bytesToBase64(PNG),
    });
  });

  it.each([
    ['typed png holding a jpeg', new File([JPEG], 'a.png', { type: 'image/png' })],
    ['heic', new File([PNG], 'a.heic', { type: 'image/heic' })],
    ['empty', new File([], 'a.png')],
    ['no type at all', new File([PNG], 'a')],
  ])('refuses a %s', async (_, file) => {
    await expect(setup().images.insertNoteImages([file])).rejects.toThrow('NOTE_IMAGE_INVALID');
  });
});

describe('showing and exporting', () => {
  it('answers the scheme URL on the desktop and a data URL elsewhere', async () => {
    const desktop = setup(true);
    const [line] = await desktop.images.insertNoteImages([new File([PNG], 'a.png')]);
    const ref = /\((.*)\)/.exec(line)![1];
    expect(await desktop.images.noteImageSource(ref)).toBe(
      'note-image://localhost/00000000-0000-4000-8000-000000000001',
    );
    const browser = setup(false);
    await browser.images.insertNoteImages([new File([PNG], 'a.png')]);
    expect(await browser.images.noteImageSource(ref)).toBe(`data:image/png;base64,${bytesToBase64(PNG)}`);
    await expect(browser.images.noteImageSource('javascript:x')).rejects.toThrow('NOTE_IMAGE_INVALID');
    await expect(browser.images.noteImageSource('vault-file:w:n.md:a.png')).rejects.toThrow('NOTE_IMAGE_MISSING');
    const withVault = createNoteImages({
      backend: memoryBackend(true),
      owner: () => 'local',
      fetchRemote: () => Promise.resolve('unavailable'),
      vaultImage: (reference) => Promise.resolve(`blob:${reference}`),
    });
    expect(await withVault.noteImageSource('vault-file:w:n.md:a.png')).toBe('blob:vault-file:w:n.md:a.png');
  });

  it('fetches a missing image from the cloud, or says it is pending', async () => {
    const ref = 'zarp-image:99999999-0000-4000-8000-000000000000';
    await expect(setup(false, 'pending').images.noteImageDataUrl(ref)).rejects.toThrow('NOTE_IMAGE_PENDING');
    await expect(setup(false, 'unavailable').images.noteImageDataUrl(ref)).rejects.toThrow('NOTE_IMAGE_MISSING');
    expect(await setup(false, 'stored').images.noteImageDataUrl(ref)).toMatch(/^data:image\/png;base64,/);
    expect(await setup(true, 'stored').images.reloadNoteImage(ref)).toBe(
      'note-image://localhost/99999999-0000-4000-8000-000000000000?v=1234',
    );
    await expect(setup(true).images.reloadNoteImage('vault-file:a:b:c')).rejects.toThrow('NOTE_IMAGE_MISSING');
  });

  it('exports sized lines as img tags with data URLs, leaving fenced code alone', async () => {
    const { images } = setup();
    const [line] = await images.insertNoteImages([new File([PNG], 'a.png')]);
    const ref = /\((.*)\)/.exec(line)![1];
    const text = `![My "shot"|240|left](${ref}#crop=1,2)\n\`\`\`\n![x|9](${ref})\n\`\`\`\n${line}`;
    const out = await images.inlineNoteImages(text);
    const url = `data:image/png;base64,${bytesToBase64(PNG)}`;
    expect(out.split('\n')).toEqual([
      `<img src="${url}" alt="My &quot;shot&quot;" width="240" align="left">`,
      '```',
      `![x|9](${url})`,
      '```',
      `![a.png](${url})`,
    ]);
  });

  it('stores inline data URLs on import and refers to them', async () => {
    const { backend, images } = setup();
    const url = `data:image/png;base64,${bytesToBase64(PNG)}`;
    const out = await images.storeInlineImages(`![a](${url}) and again ${url}`);
    expect(out).toBe(
      '![a](zarp-image:00000000-0000-4000-8000-000000000001) and again zarp-image:00000000-0000-4000-8000-000000000001',
    );
    expect(backend.images.size).toBe(1);
    await expect(images.storeInlineImages('data:image/gif;base64,')).rejects.toThrow('NOTE_IMAGE_INVALID');
  });
});
