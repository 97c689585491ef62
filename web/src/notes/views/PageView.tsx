// One page: its title, its blocks, the pages it links to and the references
// to it from other pages. Notes and days are the workspace's; a vault note
// is written back to its file, and a conflict is shown with its two choices.
import { useMemo, useState } from 'react';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { currentLocale } from '../../shell/i18n';
import { dailyLines } from '../../workspace/dailyNotes';
import { documentFromMarkdown, documentMarkdown, isNoteDocument, type NoteBlock } from '../blocks';
import { documentOfLines, linesOfDocument } from '../daily';
import { entityCatalog, linkableNotes, linkLabel, recognisedLinks, storedLinkOf } from '../links';
import { addNote, setDailyNotes, updateNote } from '../noteActions';
import { copyLink, type PageRef } from '../pages';
import {
  findReferences,
  moreReferencesButton,
  pageTargets,
  referencePaging,
  referenceResolver,
  referencesHeader,
  referenceSources,
} from '../references';
import { keepMine, noteWorkspacesOf, saveVaultNote, takeDisk, vaultNotesOf } from '../vaultSync';
import { parseVaultPageKey, vaultPageKey, vaultPageOf, vaultPagesOf, vaultReferenceSources } from '../vaultPages';
import { vaultFileRef } from '../vault/vaultPaths';
import { OutlinePanel } from '../../plugins/outline/OutlinePanel';
import { AiLogRefresh } from './AiLogRefresh';
import { BlockEditor } from './BlockEditor';
import { notesServices } from './notesServices';
import { notesText } from './texts';

// The link kinds are the store's Chinese names; the English interface shows these.
const KIND_EN: Record<string, string> = {
  每日笔记: 'Daily note',
  笔记: 'Note',
  项目: 'Project',
  任务: 'Task',
  日程: 'Event',
  缺失: 'Missing',
  新建: 'New',
};

export type OpenPage = PageRef | { kind: 'vault'; workspaceId: string; path: string };

export interface PageViewProps {
  workspace: Workspace;
  page: OpenPage;
  open: (page: OpenPage) => void;
}

export function PageView({ workspace, page, open }: PageViewProps) {
  if (page.kind === 'vault')
    return <VaultPage workspace={workspace} workspaceId={page.workspaceId} path={page.path} open={open} />;
  if (page.kind === 'daily') return <DailyPage workspace={workspace} date={page.date} open={open} />;
  if (page.kind === 'note') return <NotePage workspace={workspace} id={page.id} open={open} />;
  return null;
}

export function DailyPage({
  workspace,
  date,
  open,
  compact,
}: {
  workspace: Workspace;
  date: string;
  open: PageViewProps['open'];
  compact?: boolean;
}) {
  const lines = useStoreValue(workspace, (state) => state.dailyNotes[date]);
  const blocks = useMemo(() => {
    const list = dailyLines({ [date]: lines }, date);
    return list.length > 0 ? documentOfLines(list).blocks : documentFromMarkdown('').blocks;
  }, [lines, date]);
  const services = notesServices(workspace.store);
  const { images } = services;
  const change = (next: NoteBlock[]) => {
    const document = { schemaVersion: 1 as const, blocks: next };
    const nextLines = linesOfDocument(document);
    const empty = nextLines.length === 1 && nextLines[0].text.trim() === '';
    setDailyNotes(workspace.store, date, empty ? [] : nextLines);
  };
  return (
    <div className="note-page" data-testid={`daily-${date}`}>
      {!compact && <OutlinePanel workspace={workspace} blocks={blocks} locale={currentLocale()} />}
      <BlockEditor
        blocks={blocks}
        onChange={change}
        imageSource={(source) => images.noteImageSource(source)}
        videoSource={(source) => services.noteVideoSource(source)}
        onFiles={(files) => services.insertNoteFiles(files)}
        testId={`daily-editor-${date}`}
      />
      <AiLogRefresh workspace={workspace} date={date} />
      <PageLinks workspace={workspace} text={blocks.map((b) => b.text).join('\n')} open={open} />
      {!compact && <References workspace={workspace} targets={pageTargets({ kind: 'daily', date })} open={open} />}
    </div>
  );
}

function NotePage({ workspace, id, open }: { workspace: Workspace; id: string; open: PageViewProps['open'] }) {
  const note = useStoreValue(workspace, (state) => linkableNotes(state.notes).find((n) => n.id === id));
  const [title, setTitle] = useState<string | null>(null);
  const services = notesServices(workspace.store);
  const { images } = services;
  const blocks = useMemo(() => {
    if (!note) return [];
    const stored = (note as { document?: unknown }).document;
    return documentFromMarkdown(note.body, note.links ?? [], isNoteDocument(stored) ? stored : undefined).blocks;
  }, [note]);
  if (!note) return null;
  const locale = currentLocale();
  const saveTitle = () => {
    if (title !== null && title !== note.title) updateNote(workspace.store, id, { title }, notesText('untitled'));
    setTitle(null);
  };
  return (
    <div className="note-page" data-testid={`note-${id}`}>
      <div className="note-page-head">
        <input
          className="note-title"
          data-testid="note-title"
          aria-label={notesText('title_placeholder')}
          placeholder={notesText('title_placeholder')}
          value={title ?? note.title}
          onChange={(event) => setTitle(event.target.value)}
          onBlur={saveTitle}
          onKeyDown={(event) => event.key === 'Enter' && saveTitle()}
        />
        <button
          type="button"
          onClick={() => void navigator.clipboard?.writeText(copyLink({ kind: 'note', id, title: note.title }))}
        >
          {notesText('copy_link')}
        </button>
      </div>
      <OutlinePanel workspace={workspace} blocks={blocks} locale={locale} />
      <BlockEditor
        blocks={blocks}
        onChange={(next) =>
          updateNote(workspace.store, id, { body: documentMarkdown(next).body }, notesText('untitled'))
        }
        imageSource={(source) => images.noteImageSource(source)}
        videoSource={(source) => services.noteVideoSource(source)}
        onFiles={(files) => services.insertNoteFiles(files)}
        testId="note-editor"
      />
      <PageLinks workspace={workspace} text={note.body} links={note.links} open={open} />
      <References
        workspace={workspace}
        targets={pageTargets({ kind: 'note', id, title: note.title })}
        open={open}
        locale={locale}
      />
    </div>
  );
}

function VaultPage({
  workspace,
  workspaceId,
  path,
  open,
}: {
  workspace: Workspace;
  workspaceId: string;
  path: string;
  open: PageViewProps['open'];
}) {
  const note = useStoreValue(workspace, (state) =>
    vaultNotesOf(noteWorkspacesOf(state.noteWorkspaces).find((w) => w.id === workspaceId)).find((n) => n.path === path),
  );
  const [error, setError] = useState<string | null>(null);
  const { vault, media, images, noteVideoSource, vaultVideoSource } = notesServices(workspace.store);
  const blocks = useMemo(() => (note ? documentFromMarkdown(note.body).blocks : []), [note]);
  if (!note) return null;
  const save = (next: NoteBlock[]) => {
    setError(null);
    saveVaultNote(workspace.store, vault, workspaceId, path, documentMarkdown(next).body).catch((e: unknown) =>
      setError(e instanceof Error ? e.message : String(e)),
    );
  };
  const source = (text: string, embed: boolean) =>
    embed || !/^(zarp-image:|data:|https?:)/.test(text)
      ? images.noteImageSource(vaultFileRef({ workspaceId, fromPath: path, ref: text }))
      : images.noteImageSource(text);
  return (
    <div className="note-page" data-testid="vault-note">
      <div className="note-page-head">
        <h2 className="note-title">{note.title}</h2>
        <span className="note-path">{path}</span>
      </div>
      {note.conflict && (
        <div className="note-conflict" role="alert" data-testid="vault-conflict">
          <p>{notesText('conflict')}</p>
          <button type="button" onClick={() => void keepMine(workspace.store, vault, workspaceId, path)}>
            {notesText('keep_mine')}
          </button>
          <button type="button" onClick={() => takeDisk(workspace.store, workspaceId, path)}>
            {notesText('take_disk')}
          </button>
        </div>
      )}
      {error && (
        <p className="note-error" role="alert">
          {error}
        </p>
      )}
      <BlockEditor
        blocks={blocks}
        onChange={save}
        imageSource={source}
        videoSource={(target, embed) => (embed ? vaultVideoSource(workspaceId, path, target) : noteVideoSource(target))}
        onFiles={(files) => media.saveVaultAttachments(workspaceId, path, files)}
        inVault
        testId="vault-editor"
      />
      <PageLinks workspace={workspace} text={note.body} open={open} from={{ workspaceId, path }} />
      <References
        workspace={workspace}
        targets={[vaultPageKey(workspaceId, path), `title:${note.title}`]}
        open={open}
        vault={workspaceId}
      />
    </div>
  );
}

function PageLinks({
  workspace,
  text,
  links,
  open,
  from,
}: {
  workspace: Workspace;
  text: string;
  links?: { start: number; end: number; targetId: string }[];
  open: PageViewProps['open'];
  /** The vault note that holds the text: its links name the notes of its vault first. */
  from?: { workspaceId: string; path: string };
}) {
  const state = useStoreValue(workspace, (s) => s);
  const notes = linkableNotes(state.notes);
  const entities = entityCatalog(state);
  const vaultPages = useMemo(() => vaultPagesOf(state.noteWorkspaces), [state.noteWorkspaces]);
  const titles = new Set<string>();
  // Each title once: a long note names the same pages over and over.
  const wiki = recognisedLinks(text).filter((l) => l.kind === 'wiki' && !titles.has(l.title) && titles.add(l.title));
  if (wiki.length === 0) return null;
  const locale = currentLocale();
  const ownVault = from ? vaultPages.filter((p) => p.workspaceId === from.workspaceId) : [];
  return (
    <div className="note-links" data-testid="page-links">
      {wiki.map((link) => {
        const inOwnVault = from ? vaultPageOf(link.title, ownVault, from) : undefined;
        const label = linkLabel(link.title, storedLinkOf(link, links), notes, entities, locale);
        // A title no page of the workspace has, but a connected vault's note has, opens that note.
        const vaultNote = inOwnVault ?? (label.kind === '新建' ? vaultPageOf(link.title, vaultPages) : undefined);
        const click = () => {
          if (vaultNote) open({ kind: 'vault', workspaceId: vaultNote.workspaceId, path: vaultNote.path });
          else if (label.kind === '笔记') open({ kind: 'note', id: label.noteId, title: link.title });
          else if (label.kind === '每日笔记') open({ kind: 'daily', date: label.date });
          else if (label.kind === '新建') {
            const id = addNote(workspace.store, { title: link.title });
            open({ kind: 'note', id, title: link.title });
          }
        };
        const kind = vaultNote ? '笔记' : label.kind;
        return (
          <button
            key={`${link.start}`}
            type="button"
            className="note-link-chip"
            data-kind={kind}
            title={vaultNote ? vaultNote.path : 'sub' in label ? label.sub : undefined}
            onClick={click}
          >
            {link.title}
            <small>{locale === 'zh' ? kind : KIND_EN[kind]}</small>
          </button>
        );
      })}
    </div>
  );
}

function References({
  workspace,
  targets,
  open,
  vault,
  locale = currentLocale(),
}: {
  workspace: Workspace;
  targets: string[];
  open: PageViewProps['open'];
  /** The page is a note of this vault: the other notes of the vault are searched too. */
  vault?: string;
  locale?: 'zh' | 'en';
}) {
  const notes = useStoreValue(workspace, (s) => s.notes);
  const dailyNotes = useStoreValue(workspace, (s) => s.dailyNotes);
  const tasks = useStoreValue(workspace, (s) => s.tasks);
  const projects = useStoreValue(workspace, (s) => s.projects);
  const noteWorkspaces = useStoreValue(workspace, (s) => s.noteWorkspaces);
  const [clicks, setClicks] = useState(0);
  const targetsKey = targets.join('\n');
  // Each part is kept while what it reads stays: going from one page to the next
  // only walks the sources again, with the links of their blocks already known.
  const resolver = useMemo(() => referenceResolver({ notes, tasks, projects }), [notes, tasks, projects]);
  const ownSources = useMemo(
    () => referenceSources({ notes, dailyNotes, tasks, projects }),
    [notes, dailyNotes, tasks, projects],
  );
  const vaultSources = useMemo(
    () => (vault === undefined ? [] : vaultReferenceSources(vaultPagesOf(noteWorkspaces), vault, resolver)),
    [noteWorkspaces, vault, resolver],
  );
  const groups = useMemo(
    () => findReferences([...ownSources, ...vaultSources], targetsKey.split('\n'), resolver),
    [ownSources, vaultSources, targetsKey, resolver],
  );
  const total = groups.reduce((n, g) => n + g.references.length, 0);
  if (total === 0) return null;
  const { shown, remaining } = referencePaging(total, clicks);
  let left = shown;
  return (
    <section className="note-references" data-testid="references">
      <h3>{referencesHeader(total, locale)}</h3>
      {groups.map((group) => {
        if (left <= 0) return null;
        const refs = group.references.slice(0, left);
        left -= refs.length;
        const openSource = () => {
          const key = group.source.key;
          const inVault = parseVaultPageKey(key);
          if (inVault) open({ kind: 'vault', ...inVault });
          else if (key.startsWith('daily:')) open({ kind: 'daily', date: key.slice(6) });
          else if (key.startsWith('note:')) open({ kind: 'note', id: key.slice(5), title: group.source.title });
        };
        return (
          <div key={group.source.key} className="note-reference-group">
            <button type="button" className="note-reference-source" onClick={openSource}>
              {group.source.title}
            </button>
            {refs.map((ref) => {
              const block = group.source.blocks.find((b) => b.id === ref.blockId);
              return (
                <div key={ref.blockId} className="note-reference" style={{ paddingLeft: `${ref.path.length * 24}px` }}>
                  {ref.path.length > 0 && <small className="note-reference-path">{ref.path.join(' › ')}</small>}
                  <div>{block?.text}</div>
                </div>
              );
            })}
          </div>
        );
      })}
      {remaining > 0 && (
        <button type="button" onClick={() => setClicks(clicks + 1)}>
          {moreReferencesButton(remaining, locale)}
        </button>
      )}
    </section>
  );
}
