import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { isDesktopShell } from '../ipc';
import { addNote } from '../notes/noteActions';
import { refreshVault, noteWorkspacesOf, vaultNotesOf, vaultRootOf } from '../notes/vaultSync';
import { ConnectionsDialog } from '../notes/views/ConnectionsDialog';
import { DailyStream } from '../notes/views/DailyStream';
import { GraphView } from '../notes/views/GraphView';
import { notesServices } from '../notes/views/notesServices';
import { PageList } from '../notes/views/PageList';
import { PageView, type OpenPage } from '../notes/views/PageView';
import { notesText } from '../notes/views/texts';
import '../notes/views/notes.css';
import { createDesktopSearchIndexClient, type SearchResult } from '../workspace/searchIndex';
import { currentWorkspaceOwner } from '../workspace/owner';
import { useSearchIndexProgress } from '../workspace/useSearchIndexProgress';
import { useOptionalWorkspace, useStoreValue } from '../workspace/WorkspaceProvider';
import type { Workspace } from '../workspace/workspace';

export function NotesPage() {
  const workspace = useOptionalWorkspace();
  return (
    <section data-testid="page-notes" className="notes-page">
      {workspace && <NotesArea workspace={workspace} />}
    </section>
  );
}

/** The page a URL names: a day, a note, a vault note, or one of the three lists. */
function pageOf(params: URLSearchParams): OpenPage | undefined {
  const note = params.get('note');
  if (note) return { kind: 'note', id: note, title: '' };
  const vault = params.get('vault');
  const path = params.get('path');
  if (vault && path) return { kind: 'vault', workspaceId: vault, path };
  const page = params.get('page');
  if (page) return { kind: 'daily', date: page };
  return undefined;
}

function NotesArea({ workspace }: { workspace: Workspace }) {
  const [params, setParams] = useSearchParams();
  const view = params.get('view') ?? 'daily';
  const [dialog, setDialog] = useState(false);
  const noteWorkspaces = useStoreValue(workspace, (s) => s.noteWorkspaces);
  const vaults = noteWorkspacesOf(noteWorkspaces).filter((w) => vaultRootOf(w));
  const imported = noteWorkspacesOf(noteWorkspaces).filter((w) => w.origin.kind !== 'obsidian');
  const [vaultError, setVaultError] = useState<string | null>(null);
  const openWorkspace = params.get('ws');

  // Vault notes are read when the page opens and whenever the window comes back.
  useEffect(() => {
    const { vault } = notesServices(workspace.store);
    const refreshAll = () => {
      for (const w of noteWorkspacesOf(workspace.store.getState().noteWorkspaces))
        if (vaultRootOf(w))
          refreshVault(workspace.store, vault, w.id).catch((e: unknown) =>
            setVaultError(e instanceof Error ? e.message : String(e)),
          );
    };
    refreshAll();
    window.addEventListener('focus', refreshAll);
    return () => window.removeEventListener('focus', refreshAll);
  }, [workspace]);

  const open = (page: OpenPage) => {
    if (page.kind === 'note') setParams({ note: page.id });
    else if (page.kind === 'daily') setParams({ page: page.date });
    else if (page.kind === 'vault') setParams({ vault: page.workspaceId, path: page.path });
  };
  const page = pageOf(params);
  const newPage = () => {
    const id = addNote(workspace.store, { title: notesText('untitled') });
    open({ kind: 'note', id, title: '' });
  };

  return (
    <div className="notes-area">
      <aside className="notes-sidebar">
        <nav className="notes-tabs">
          {(['daily', 'pages', 'graph'] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              data-testid={`notes-tab-${tab}`}
              aria-pressed={!page && !openWorkspace && view === tab}
              onClick={() => setParams({ view: tab })}
            >
              {notesText(tab === 'daily' ? 'tab_daily' : tab === 'pages' ? 'tab_pages' : 'tab_graph')}
            </button>
          ))}
        </nav>
        <button type="button" data-testid="notes-new-page" onClick={newPage}>
          {notesText('new_page')}
        </button>
        <button type="button" data-testid="notes-connections-open" onClick={() => setDialog(true)}>
          {notesText('connections')}
        </button>
        <NotesSearch workspace={workspace} open={open} />
        {vaults.map((w) => (
          <div key={w.id} className="notes-vault" data-testid={`vault-${w.name}`}>
            <h4>{w.name}</h4>
            <ul>
              {vaultNotesOf(w).map((note) => (
                <li key={note.path}>
                  <button
                    type="button"
                    data-conflict={note.conflict ? 'true' : undefined}
                    onClick={() => open({ kind: 'vault', workspaceId: w.id, path: note.path })}
                  >
                    {note.conflict ? '⚠ ' : ''}
                    {note.path}
                  </button>
                </li>
              ))}
            </ul>
          </div>
        ))}
        {imported.map((w) => (
          <div key={w.id} className="notes-vault">
            <button type="button" onClick={() => setParams({ ws: w.id })}>
              {w.name}
            </button>
          </div>
        ))}
        {vaultError && (
          <p className="note-error" role="alert">
            {vaultError}
          </p>
        )}
      </aside>
      <div className="notes-main">
        {page ? (
          <PageView workspace={workspace} page={page} open={open} />
        ) : openWorkspace ? (
          <ImportedWorkspace workspace={workspace} id={openWorkspace} />
        ) : view === 'pages' ? (
          <PageList workspace={workspace} open={open} />
        ) : view === 'graph' ? (
          <GraphView workspace={workspace} open={open} />
        ) : (
          <DailyStream workspace={workspace} focus={params.get('day') ?? undefined} open={open} />
        )}
      </div>
      {dialog && (
        <ConnectionsDialog
          workspace={workspace}
          onClose={() => setDialog(false)}
          onOpenWorkspace={(id) => {
            setDialog(false);
            const w = noteWorkspacesOf(workspace.store.getState().noteWorkspaces).find((each) => each.id === id);
            const first = vaultNotesOf(w)[0];
            if (w && vaultRootOf(w) && first) open({ kind: 'vault', workspaceId: id, path: first.path });
            else setParams({ ws: id });
          }}
        />
      )}
    </div>
  );
}

function ImportedWorkspace({ workspace, id }: { workspace: Workspace; id: string }) {
  const w = useStoreValue(workspace, (s) => noteWorkspacesOf(s.noteWorkspaces).find((each) => each.id === id));
  if (!w) return null;
  return (
    <div className="note-page">
      <h2>{w.name}</h2>
      {w.notes.map((note, i) => (
        <article key={i} className="imported-note">
          <h3>{note.title}</h3>
          <pre>{note.body}</pre>
        </article>
      ))}
    </div>
  );
}

/** The core's full-text search over notes and days (in a browser: titles and bodies here). */
function NotesSearch({ workspace, open }: { workspace: Workspace; open: (page: OpenPage) => void }) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<SearchResult[] | null>(null);
  const progress = useSearchIndexProgress(useStoreValue(workspace, currentWorkspaceOwner));
  useEffect(() => {
    if (query.trim() === '') {
      setResults(null);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      const owner = currentWorkspaceOwner(workspace.store.getState());
      const search = isDesktopShell()
        ? createDesktopSearchIndexClient()
            .query(owner, { query, kinds: ['note', 'daily'], limit: 20 })
            .then((page) => page.results)
        : Promise.resolve([]);
      search.then(
        (found) => live && setResults(found),
        () => live && setResults([]),
      );
    }, 250);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, workspace]);
  return (
    <div className="notes-search">
      <input
        type="search"
        placeholder={notesText('search')}
        value={query}
        data-testid="notes-search"
        onChange={(event) => setQuery(event.target.value)}
      />
      {progress && (
        <p className="notes-search-progress" role="status" data-testid="notes-search-progress">
          {notesText('search_indexing', {
            indexed: progress.indexed.toLocaleString(),
            total: progress.total.toLocaleString(),
          })}
        </p>
      )}
      {results && (
        <ul data-testid="notes-search-results">
          {results.length === 0 && <li>{notesText('search_none')}</li>}
          {results.map((r) => (
            <li key={r.key}>
              <button
                type="button"
                onClick={() => {
                  const [kind, ...rest] = r.key.split(':');
                  const id = rest.join(':');
                  if (kind === 'daily') open({ kind: 'daily', date: id });
                  else open({ kind: 'note', id, title: r.title });
                }}
              >
                {r.title}
                <small>{r.excerpt}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
