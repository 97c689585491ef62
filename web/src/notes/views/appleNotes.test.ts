import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import { noteWorkspacesOf } from '../vaultSync';
import { importAppleNotes, pickAppleNotesFolders } from './appleNotes';

describe('the Apple Notes import', () => {
  it('asks the core by the command names and makes a workspace of the notes', async () => {
    const calls: [string, unknown][] = [];
    const invoke = (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'apple_notes_pick') return Promise.resolve([{ id: 'f', name: 'Notes', account: '', count: 2 }]);
      return Promise.resolve({
        notes: [
          { title: '  ', markdown: 'a ![x](data:image/png;base64,AAAA) b', createdAt: null, folder: 'Notes' },
          { title: 'Kept', markdown: 'plain', createdAt: '2020-01-01T00:00:00Z' },
        ],
        locked: 1,
        failed: 0,
      });
    };
    expect(await pickAppleNotesFolders(invoke, 'en')).toHaveLength(1);
    const store = createWorkspaceStore(defaultWorkspaceState());
    const failing = {
      storeInlineImages: (text: string) =>
        text.includes('data:') ? Promise.reject(new Error('x')) : Promise.resolve(text),
    };
    const result = await importAppleNotes(store, invoke, failing, ['f'], 'zh', new Date(2026, 0, 2, 3, 4));
    expect(result).toMatchObject({ created: 2, locked: 1, failed: 0 });
    expect(calls[1]).toEqual([
      'apple_notes_read',
      { folderIds: ['f'], labels: { table: '表格未导入', drawing: '手绘未导入', attachment: '附件未导入' } },
    ]);
    const [workspace] = noteWorkspacesOf(store.getState().noteWorkspaces);
    expect(workspace).toMatchObject({
      id: result.id,
      name: 'Apple Notes 2026-01-02 03:04',
      origin: { kind: 'apple-notes' },
    });
    expect(workspace.notes).toMatchObject([
      { title: '无标题', body: 'a [附件未导入] b', folder: 'Notes' },
      { title: 'Kept', body: 'plain', createdAt: '2020-01-01T00:00:00Z' },
    ]);
    expect(workspace.notes[0]).not.toHaveProperty('createdAt');
  });
});
