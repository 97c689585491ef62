// The note-connections dialog: an Obsidian vault folder to connect, and the
// Apple Notes import from a copied Notes library.
import { useState } from 'react';
import { invoke, isDesktopShell } from '../../ipc';
import { currentLocale } from '../../shell/i18n';
import { failureText } from '../../workspace/failures';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { connectVault, noteWorkspacesOf, vaultRootOf } from '../vaultSync';
import {
  APPLE_NOTES_ONLY_MAC,
  importAppleNotes,
  pickAppleNotesFolders,
  type AppleFolder,
  type AppleNotesImportResult,
} from './appleNotes';
import { notesServices } from './notesServices';
import { notesText } from './texts';

type Tab = 'vault' | 'apple';

export function ConnectionsDialog({
  workspace,
  initialTab = 'vault',
  onClose,
  onOpenWorkspace,
}: {
  workspace: Workspace;
  initialTab?: Tab;
  onClose: () => void;
  onOpenWorkspace: (id: string) => void;
}) {
  const [tab, setTab] = useState<Tab>(initialTab);
  return (
    <div className="notes-dialog-backdrop">
      <div
        className="notes-dialog"
        role="dialog"
        aria-label={notesText('dialog_title')}
        data-testid="notes-connections"
      >
        <header className="notes-dialog-head">
          <h2>{notesText('dialog_title')}</h2>
          <nav>
            <button
              type="button"
              aria-pressed={tab === 'vault'}
              data-testid="tab-vault"
              onClick={() => setTab('vault')}
            >
              {notesText('dialog_vault')}
            </button>
            <button
              type="button"
              aria-pressed={tab === 'apple'}
              data-testid="tab-apple"
              onClick={() => setTab('apple')}
            >
              {notesText('dialog_apple')}
            </button>
          </nav>
          <button type="button" onClick={onClose}>
            {notesText('close')}
          </button>
        </header>
        {tab === 'vault' ? (
          <VaultTab workspace={workspace} onOpenWorkspace={onOpenWorkspace} />
        ) : (
          <AppleTab workspace={workspace} onOpenWorkspace={onOpenWorkspace} />
        )}
      </div>
    </div>
  );
}

function VaultTab({ workspace, onOpenWorkspace }: { workspace: Workspace; onOpenWorkspace: (id: string) => void }) {
  const list = useStoreValue(workspace, (s) => s.noteWorkspaces);
  const vaults = noteWorkspacesOf(list).filter((w) => vaultRootOf(w));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { vault } = notesServices(workspace.store);
  const choose = async () => {
    setBusy(true);
    setError(null);
    try {
      const id = await connectVault(workspace.store, vault, {
        message: notesText('vault_message'),
        prompt: notesText('vault_prompt'),
      });
      if (id) onOpenWorkspace(id);
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="notes-dialog-page" data-testid="vault-page">
      <p>{notesText('vault_intro')}</p>
      {vaults.length > 0 && (
        <>
          <h3>{notesText('vault_connected')}</h3>
          <ul>
            {vaults.map((w) => (
              <li key={w.id}>
                <button type="button" onClick={() => onOpenWorkspace(w.id)}>
                  {w.name}
                </button>{' '}
                <small>{vaultRootOf(w)}</small>
              </li>
            ))}
          </ul>
        </>
      )}
      {error && (
        <p className="note-error" role="alert">
          {error}
        </p>
      )}
      <button
        type="button"
        data-testid="vault-choose"
        disabled={busy || !vault.available}
        onClick={() => void choose()}
      >
        {notesText('vault_choose')}
      </button>
    </section>
  );
}

const APPLE_UI = {
  zh: {
    steps: [
      '1. 点击下方按钮，系统会弹出选择文件夹的窗口',
      '2. 窗口已定位到备忘录资料库，直接点「授权读取」',
      '3. 勾选要导入的文件夹，点「导入」',
    ],
    unavailable: 'Apple 备忘录导入仅支持桌面版。',
    open: '打开工作区',
    choose: '选择资料库…',
    again: '再次导入',
    footnote: 'Zarp Calendar 只读取备忘录，不会修改或删除。授权仅在本次运行期间有效。',
    foldersTitle: '选择要导入的文件夹',
    selected: (n: number) => `已选 ${n} 条`,
    none: '全不选',
    all: '全选',
    empty: '没有可导入的文件夹',
    notes: (n: number) => `${n} 条`,
    importing: '正在导入…',
    import: '导入',
    cancel: '取消',
    destination: '导入到新的工作区',
    result: (n: number) => `已导入 ${n} 条到新的工作区`,
    skipped: (items: string[]) => `已跳过：${items.join('，')}`,
    locked: (n: number) => `${n} 条已加密`,
    failed: (n: number) => `${n} 条无法读取`,
  },
  en: {
    steps: [
      '1. Click the button below to open a folder picker',
      '2. It opens at the Notes library — click Allow Access',
      '3. Choose the folders to import and click Import',
    ],
    unavailable: 'Apple Notes import is only available in the desktop app.',
    open: 'Open Workspace',
    choose: 'Choose Library…',
    again: 'Import Again',
    footnote:
      'Zarp Calendar only reads your notes and never changes or deletes them. Access lasts until the app quits.',
    foldersTitle: 'Choose Folders to Import',
    selected: (n: number) => `${n} selected`,
    none: 'Select None',
    all: 'Select All',
    empty: 'No folders to import',
    notes: (n: number) => `${n} notes`,
    importing: 'Importing…',
    import: 'Import',
    cancel: 'Cancel',
    destination: 'Into a new workspace',
    result: (n: number) => `Imported ${n} notes into a new workspace`,
    skipped: (items: string[]) => `Skipped ${items.join(', ')}`,
    locked: (n: number) => `${n} locked`,
    failed: (n: number) => `${n} unreadable`,
  },
};

function AppleTab({ workspace, onOpenWorkspace }: { workspace: Workspace; onOpenWorkspace: (id: string) => void }) {
  const lang = currentLocale();
  const ui = APPLE_UI[lang];
  const available = isDesktopShell();
  const [folders, setFolders] = useState<AppleFolder[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<AppleNotesImportResult | null>(null);
  const call = (command: string, args: Record<string, unknown>) =>
    available ? invoke(command, args) : Promise.reject(new Error(APPLE_NOTES_ONLY_MAC));

  const pick = async () => {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      const list = await pickAppleNotesFolders(call, lang);
      if (list) {
        setFolders(list);
        setTicked(new Set(list.filter((f) => f.count > 0).map((f) => f.id)));
      }
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const runImport = async () => {
    setBusy(true);
    setError(null);
    try {
      const done = await importAppleNotes(
        workspace.store,
        call,
        notesServices(workspace.store).images,
        [...ticked],
        lang,
      );
      setResult(done);
      setFolders(null);
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const feedback = (
    <>
      {error && (
        <p className="note-error" role="alert" data-testid="apple-error">
          {error}
        </p>
      )}
      {result && (
        <p data-testid="apple-result">
          {ui.result(result.created)}
          {(result.locked > 0 || result.failed > 0) && (
            <>
              <br />
              {ui.skipped([
                ...(result.locked > 0 ? [ui.locked(result.locked)] : []),
                ...(result.failed > 0 ? [ui.failed(result.failed)] : []),
              ])}
            </>
          )}
        </p>
      )}
    </>
  );

  if (folders) {
    const sum = folders.filter((f) => ticked.has(f.id)).reduce((n, f) => n + f.count, 0);
    return (
      <section className="notes-dialog-page" data-testid="apple-folders">
        <h3>
          {ui.foldersTitle} <small>{ui.selected(sum)}</small>{' '}
          <button
            type="button"
            disabled={busy || folders.length === 0}
            onClick={() =>
              setTicked(ticked.size > 0 ? new Set() : new Set(folders.filter((f) => f.count > 0).map((f) => f.id)))
            }
          >
            {ticked.size > 0 ? ui.none : ui.all}
          </button>
        </h3>
        {folders.length === 0 && <p>{ui.empty}</p>}
        <ul className="apple-folders">
          {folders.map((f) => (
            <li key={f.id}>
              <label>
                <input
                  type="checkbox"
                  disabled={busy}
                  checked={ticked.has(f.id)}
                  onChange={() => {
                    const next = new Set(ticked);
                    if (next.has(f.id)) next.delete(f.id);
                    else next.add(f.id);
                    setTicked(next);
                  }}
                />{' '}
                {f.name}
                {f.account !== '' && ` · ${f.account}`} <small>{ui.notes(f.count)}</small>
              </label>
            </li>
          ))}
        </ul>
        <p>
          <label>
            <input type="radio" checked readOnly /> {ui.destination}
          </label>
        </p>
        {feedback}
        <button
          type="button"
          data-testid="apple-import"
          disabled={busy || ticked.size === 0}
          onClick={() => void runImport()}
        >
          {busy ? ui.importing : ui.import}
        </button>{' '}
        <button type="button" onClick={() => setFolders(null)}>
          {ui.cancel}
        </button>
      </section>
    );
  }

  return (
    <section className="notes-dialog-page" data-testid="apple-page">
      {available ? (
        <ol className="apple-steps">
          {ui.steps.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      ) : (
        <p>{ui.unavailable}</p>
      )}
      {feedback}
      {result && (
        <button type="button" data-testid="apple-open" onClick={() => onOpenWorkspace(result.id)}>
          {ui.open}
        </button>
      )}{' '}
      <button type="button" data-testid="apple-choose" disabled={busy || !available} onClick={() => void pick()}>
        {result ? ui.again : ui.choose}
      </button>
      <p className="apple-footnote">
        <small>{ui.footnote}</small>
      </p>
    </section>
  );
}
