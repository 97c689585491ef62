import { useMemo, useState, type FormEvent } from 'react';
import { addBlock, blocksOn, renameBlock } from './blocks';
import { workspaceText, type WorkspaceTextKey } from './texts';
import type { Workspace } from './workspace';
import { useOptionalWorkspace, useStoreValue } from './WorkspaceProvider';

function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function clock(minute: number): string {
  return `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

/** Today's time blocks: add one, rename one. Shows nothing outside the app's workspace. */
export function DayBlocks({ date }: { date?: string }) {
  const workspace = useOptionalWorkspace();
  return workspace ? <DayBlockList workspace={workspace} date={date ?? localDate(new Date())} /> : null;
}

function DayBlockList({ workspace, date }: { workspace: Workspace; date: string }) {
  const { store } = workspace;
  const ready = useStoreValue(workspace, (state) => state.ready);
  const allBlocks = useStoreValue(workspace, (state) => state.blocks);
  const blocks = useMemo(() => blocksOn(allBlocks, date), [allBlocks, date]);
  const [title, setTitle] = useState('');
  const [editing, setEditing] = useState<{ id: string; title: string } | null>(null);
  const t = (key: WorkspaceTextKey) => workspaceText(key);

  const onAdd = (event: FormEvent) => {
    event.preventDefault();
    if (title.trim() === '') return;
    const last = blocks[blocks.length - 1];
    addBlock(store, { title, date, startMin: last ? last.endMin : 9 * 60 });
    setTitle('');
  };
  const onRename = (event: FormEvent) => {
    event.preventDefault();
    if (!editing || editing.title.trim() === '') return;
    renameBlock(store, editing.id, editing.title);
    setEditing(null);
  };

  return (
    <section className="day-blocks" data-testid="day-blocks" data-ready={ready}>
      <h3>{t('day_blocks_title')}</h3>
      {!ready && <p>{t('day_blocks_loading')}</p>}
      {ready && blocks.length === 0 && <p>{t('day_blocks_empty')}</p>}
      <ul>
        {blocks.map((block) => (
          <li key={block.id} data-testid="day-block" data-block-id={block.id}>
            <span className="day-block-time">
              {clock(block.startMin)}–{clock(block.endMin)}
            </span>{' '}
            {editing?.id === block.id ? (
              <form onSubmit={onRename}>
                <input
                  aria-label={t('block_rename')}
                  data-testid="block-rename-input"
                  value={editing.title}
                  onChange={(e) => setEditing({ id: block.id, title: e.target.value })}
                  autoFocus
                />
                <button type="submit">{t('block_save')}</button>
                <button type="button" onClick={() => setEditing(null)}>
                  {t('block_cancel')}
                </button>
              </form>
            ) : (
              <>
                <span data-testid="day-block-title">{block.title}</span>{' '}
                <button type="button" onClick={() => setEditing({ id: block.id, title: block.title })}>
                  {t('block_rename')}
                </button>
              </>
            )}
          </li>
        ))}
      </ul>
      <form onSubmit={onAdd}>
        <input
          aria-label={t('block_title_placeholder')}
          placeholder={t('block_title_placeholder')}
          data-testid="block-title-input"
          value={title}
          onChange={(e) => setTitle(e.target.value)}
          disabled={!ready}
        />
        <button type="submit" disabled={!ready} data-testid="block-add">
          {t('block_add')}
        </button>
      </form>
    </section>
  );
}
