// All pages: notes and days with their link counts, searchable and sortable;
// notes can be selected and deleted.
import { useMemo, useState } from 'react';
import { systemZone } from '../../calendar/dates';
import { currentLocale } from '../../shell/i18n';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { removeNote } from '../noteActions';
import {
  allNotesSelected,
  pageEntries,
  readHideDaily,
  relativeLabel,
  relativeText,
  searchEntries,
  sortEntries,
  writeHideDaily,
  type SortMode,
} from '../pages';
import { referenceResolver, referenceSources } from '../references';
import type { OpenPage } from './PageView';
import { notesText, type NotesTextKey } from './texts';

const SORTS: SortMode[] = ['manual', 'title', 'links', 'backs', 'date'];

export function PageList({ workspace, open }: { workspace: Workspace; open: (page: OpenPage) => void }) {
  const state = useStoreValue(workspace, (s) => s);
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<SortMode>('date');
  const [hideDaily, setHideDaily] = useState(() => readHideDaily(window.localStorage));
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const entries = useMemo(() => {
    const sources = referenceSources(state);
    const all = pageEntries(state, state.noteLinkIndex, sources, referenceResolver(state), hideDaily);
    return sortEntries(searchEntries(all, query), sort);
  }, [state, hideDaily, query, sort]);
  const locale = currentLocale();
  const now = Date.now();
  const toggleAll = () =>
    setSelected(
      allNotesSelected(entries, selected)
        ? new Set()
        : new Set(entries.flatMap((e) => (e.page.kind === 'note' ? [e.page.id] : []))),
    );
  return (
    <div className="page-list" data-testid="page-list">
      <div className="page-list-bar">
        <input
          type="search"
          placeholder={notesText('search')}
          value={query}
          data-testid="page-list-search"
          onChange={(event) => setQuery(event.target.value)}
        />
        <label>
          {notesText('sort')}{' '}
          <select value={sort} onChange={(event) => setSort(event.target.value as SortMode)}>
            {SORTS.map((mode) => (
              <option key={mode} value={mode}>
                {notesText(`sort_${mode}` as NotesTextKey)}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input
            type="checkbox"
            checked={hideDaily}
            onChange={(event) => {
              setHideDaily(event.target.checked);
              writeHideDaily(window.localStorage, event.target.checked);
            }}
          />{' '}
          {notesText('hide_daily')}
        </label>
        {selected.size > 0 && (
          <button
            type="button"
            onClick={() => {
              for (const id of selected) removeNote(workspace.store, id);
              setSelected(new Set());
            }}
          >
            {notesText('delete_selected')} ({selected.size})
          </button>
        )}
      </div>
      <table>
        <thead>
          <tr>
            <th>
              <input
                type="checkbox"
                aria-label={notesText('select_all')}
                checked={allNotesSelected(entries, selected)}
                onChange={toggleAll}
              />
            </th>
            <th>{notesText('col_title')}</th>
            <th>{notesText('col_links')}</th>
            <th>{notesText('col_backs')}</th>
            <th>{notesText('col_time')}</th>
          </tr>
        </thead>
        <tbody>
          {entries.map((entry) => {
            const key =
              entry.page.kind === 'daily'
                ? `d:${entry.page.date}`
                : `n:${entry.page.kind === 'note' ? entry.page.id : ''}`;
            const noteId = entry.page.kind === 'note' ? entry.page.id : undefined;
            return (
              <tr key={key} data-testid="page-row">
                <td>
                  {noteId && (
                    <input
                      type="checkbox"
                      checked={selected.has(noteId)}
                      onChange={() => {
                        const next = new Set(selected);
                        if (next.has(noteId)) next.delete(noteId);
                        else next.add(noteId);
                        setSelected(next);
                      }}
                    />
                  )}
                </td>
                <td>
                  <button type="button" className="page-list-title" onClick={() => open(entry.page)}>
                    {entry.title || notesText('untitled')}
                  </button>
                </td>
                <td>{entry.links}</td>
                <td>{entry.backlinks}</td>
                <td>{relativeText(relativeLabel(new Date(entry.time).toISOString(), now, systemZone()), locale)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
