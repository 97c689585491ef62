import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../../ipc/testing/fakeShell';
import { createWorkspace, type Workspace } from '../../workspace/workspace';
import { WorkspaceProvider } from '../../workspace/WorkspaceProvider';
import { setDailyNotes } from '../noteActions';
import { resetVaultClient } from '../vault/vaultClient';
import type { VaultNote } from '../vaultSync';
import { PageView, type OpenPage } from './PageView';

const ROOT = '/home/u/Vault';
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);

const note = (path: string, body: string): VaultNote => ({
  path,
  title: path.slice(path.lastIndexOf('/') + 1).replace(/\.md$/, ''),
  body,
  hash: 'h',
  size: body.length,
  modifiedMs: 1,
});

let shell: FakeShell;
let workspace: Workspace;
let opened: OpenPage[];

beforeEach(() => {
  shell = installFakeShell();
  resetVaultClient();
  shell.handle('obsidian_vault_media', () => ({ resolve: ['img/cat.png', 'img/dog.png'] }));
  shell.handle('obsidian_vault_read_image', (args) =>
    args.path === 'img/cat.png' ? { resolveBytes: PNG } : { reject: '无法读取 Obsidian 库中的图片' },
  );
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:vault-cat' }));
  workspace = createWorkspace();
  workspace.store.setState({
    ready: true,
    noteWorkspaces: [
      {
        id: 'ws-1',
        name: 'Vault',
        origin: { kind: 'obsidian', root: ROOT },
        notes: [
          note('日记.md', 'what happened today'),
          note('Projects/Plan.md', 'See [[日记]] first\n![a cat](img/cat.png)\n![a dog](<img/my dog.png>)'),
          note('Other.md', '- goals\n  - in [[Plan#Goals|the plan]]'),
        ],
      },
    ],
  });
  opened = [];
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  vi.unstubAllGlobals();
});

function show(page: OpenPage) {
  return render(
    <WorkspaceProvider workspace={workspace}>
      <PageView workspace={workspace} page={page} open={(next) => opened.push(next)} />
    </WorkspaceProvider>,
  );
}

const chip = (title: string) =>
  within(screen.getByTestId('page-links'))
    .getAllByRole('button')
    .find((button) => button.textContent?.startsWith(title))!;

describe('a vault note', () => {
  it('opens the vault note a wiki link names, by file name and with a heading and an alias', () => {
    show({ kind: 'vault', workspaceId: 'ws-1', path: 'Projects/Plan.md' });
    fireEvent.click(chip('日记'));
    cleanup();
    show({ kind: 'vault', workspaceId: 'ws-1', path: 'Other.md' });
    expect(chip('Plan#Goals|the plan').getAttribute('data-kind')).toBe('笔记');
    fireEvent.click(chip('Plan#Goals|the plan'));
    expect(opened).toEqual([
      { kind: 'vault', workspaceId: 'ws-1', path: '日记.md' },
      { kind: 'vault', workspaceId: 'ws-1', path: 'Projects/Plan.md' },
    ]);
    expect(workspace.store.getState().notes).toEqual([]);
  });

  it('lists its references from the other notes of its vault and from the daily notes, and opens them', () => {
    act(() => setDailyNotes(workspace.store, '2026-12-17', [{ id: 'l1', text: 'wrote in [[日记]]', indent: 0 }]));
    show({ kind: 'vault', workspaceId: 'ws-1', path: '日记.md' });
    const references = screen.getByTestId('references');
    expect(references.textContent).toContain('2 References');
    const sources = [...references.querySelectorAll('.note-reference-source')].map((b) => b.textContent);
    expect(sources).toEqual(['2026-12-17', 'Plan']);
    fireEvent.click(within(references).getByText('Plan'));
    expect(opened).toEqual([{ kind: 'vault', workspaceId: 'ws-1', path: 'Projects/Plan.md' }]);
    cleanup();
    // The enclosing list item goes with a reference, and a note is not its own reference.
    show({ kind: 'vault', workspaceId: 'ws-1', path: 'Projects/Plan.md' });
    const plan = screen.getByTestId('references');
    expect(plan.textContent).toContain('1 References');
    expect(plan.querySelector('.note-reference-path')?.textContent).toBe('goals');
  });

  it('draws a standard Markdown image of a vault file, and says so when the file is not there', async () => {
    show({ kind: 'vault', workspaceId: 'ws-1', path: 'Projects/Plan.md' });
    await waitFor(() => expect(screen.getByTestId('note-image').getAttribute('src')).toBe('blob:vault-cat'));
    expect(shell.calls.filter((c) => c.cmd === 'obsidian_vault_read_image').map((c) => c.args.path)).toEqual([
      'img/cat.png',
    ]);
    await waitFor(() => expect(document.querySelector('.note-image-missing')?.textContent).toBe('NOTE_IMAGE_MISSING'));
  });
});

describe('a link in the workspace’s own pages', () => {
  it('opens the vault note of a title no page of the workspace has, instead of making a new page', () => {
    act(() =>
      setDailyNotes(workspace.store, '2026-12-17', [{ id: 'l1', text: '[[日记]] and [[Nowhere]]', indent: 0 }]),
    );
    show({ kind: 'daily', date: '2026-12-17' });
    expect(chip('日记').getAttribute('data-kind')).toBe('笔记');
    fireEvent.click(chip('日记'));
    expect(opened).toEqual([{ kind: 'vault', workspaceId: 'ws-1', path: '日记.md' }]);
    expect(workspace.store.getState().notes).toEqual([]);
    // A title no vault holds either still makes the page.
    fireEvent.click(chip('Nowhere'));
    expect(workspace.store.getState().notes.map((n) => (n as { title: string }).title)).toEqual(['Nowhere']);
  });
});
