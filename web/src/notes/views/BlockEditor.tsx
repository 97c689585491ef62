// A page as its blocks, each edited in its own plain-text editor: Enter cuts
// a block, Backspace at the start of an empty one removes it, Tab indents, the
// todo box cycles. Image lines and vault embeds show their picture (or video)
// under the line. Pasted or dropped files go to `onFiles`, which answers the
// lines to add. A long page has editors only where it is looked at
// (blockWindow.ts).
import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent } from 'react';
import { newRecordId } from '../../workspace/ids';
import { cycleTodo, deleteRange, enterAt, indentBlock, outdentBlock, applyShortcut } from '../blockOps';
import { blockFromLine } from '../blockOps';
import type { NoteBlock } from '../blocks';
import { parseImageLine } from '../imageRefs';
import { isVaultVideoTarget, videoLineSource } from '../noteVideos';
import { vaultImageTarget } from '../vault/vaultPaths';
import { PlainTextEditor, type PlainTextHandle } from '../PlainTextEditor';
import { RUN_BLOCKS, WHOLE_PAGE_BLOCKS, estimatedRunHeight, runsOf, useLiveRuns } from './blockWindow';
import { NoteVideo } from './NoteVideo';
import { notesText } from './texts';

const EMBED = /^\s*!\[\[([^\]\n]+)\]\]\s*$/;

export interface BlockEditorProps {
  blocks: NoteBlock[];
  onChange: (blocks: NoteBlock[]) => void;
  /** A source the web view can load for an image line's source or a vault embed's target. */
  imageSource?: (source: string, embed: boolean) => Promise<string>;
  /** The scheme address of a "zarp-video:" line's video or a vault embed's video. */
  videoSource?: (source: string, embed: boolean) => Promise<string>;
  onFiles?: (files: File[]) => Promise<string[]>;
  /** The page is a note of a vault: images name the vault's files. */
  inVault?: boolean;
  testId?: string;
}

function ImagePreview({
  source,
  embed,
  resolve,
}: {
  source: string;
  embed: boolean;
  resolve: BlockEditorProps['imageSource'];
}) {
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    resolve?.(source, embed).then(
      (next) => live && setUrl(next),
      (error: unknown) => live && setFailed(error instanceof Error ? error.message : String(error)),
    );
    return () => {
      live = false;
    };
  }, [source, embed, resolve]);
  if (failed) return <div className="note-image-missing">{failed}</div>;
  if (!url) return null;
  return <img className="note-image" src={url} alt={source} data-testid="note-image" />;
}

/**
 * What a line shows under it: a picture or a video, from a note reference or
 * a vault embed; in a vault's note also a standard Markdown image of a file
 * in the vault, found as an embed is.
 */
function lineMedia(text: string, inVault: boolean): { kind: 'image' | 'video'; source: string; embed: boolean } | null {
  const video = videoLineSource(text);
  if (video) return { kind: 'video', source: video, embed: false };
  const image = parseImageLine(text);
  if (image) return { kind: 'image', source: image.src, embed: false };
  const embed = EMBED.exec(text)?.[1] ?? (inVault ? vaultImageTarget(text) : undefined);
  if (embed) return { kind: isVaultVideoTarget(embed) ? 'video' : 'image', source: embed, embed: true };
  return null;
}

export function BlockEditor({
  blocks,
  onChange,
  imageSource,
  videoSource,
  onFiles,
  inVault = false,
  testId,
}: BlockEditorProps) {
  const handles = useRef(new Map<string, PlainTextHandle>());
  const [focusId, setFocusId] = useState<{ id: string; caret: number } | null>(null);
  const latest = useRef(blocks);
  latest.current = blocks;

  const windowed = blocks.length > WHOLE_PAGE_BLOCKS;
  const runs = useLiveRuns(windowed);
  const estimates = useMemo(
    () => (windowed ? runsOf(blocks.length).map((run) => estimatedRunHeight(blocks, run)) : []),
    [blocks, windowed],
  );
  const { wake } = runs;

  useEffect(() => {
    if (!focusId) return;
    const handle = handles.current.get(focusId.id);
    if (!handle) {
      // The block's run has no editors yet: it gets them, and the caret follows.
      const index = latest.current.findIndex((block) => block.id === focusId.id);
      if (index >= 0) wake(Math.floor(index / RUN_BLOCKS));
      return;
    }
    handle.focus();
    handle.setSelectionRange(focusId.caret, focusId.caret);
    setFocusId(null);
  }, [focusId, blocks, runs.live, wake]);

  const replace = (index: number, block: NoteBlock) => {
    const next = [...latest.current];
    next[index] = block;
    onChange(next);
  };

  const setText = (index: number, text: string) => {
    const block = latest.current[index];
    if (!block || block.text === text) return;
    const shortcut = applyShortcut({ ...block, text }, text.length);
    replace(index, shortcut ? shortcut.block : { ...block, text });
  };

  const keyDown = (index: number, event: KeyboardEvent) => {
    const handle = handles.current.get(latest.current[index].id);
    if (!handle) return;
    const current = { ...latest.current[index], text: handle.value };
    const blocksNow = [...latest.current];
    blocksNow[index] = current;
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      const id = newRecordId('block');
      const next = enterAt(blocksNow, index, handle.selectionStart, id);
      onChange(next);
      setFocusId({ id: next.length > blocksNow.length ? id : current.id, caret: 0 });
    } else if (
      event.key === 'Backspace' &&
      handle.selectionStart === 0 &&
      handle.selectionEnd === 0 &&
      current.text === '' &&
      blocksNow.length > 1
    ) {
      event.preventDefault();
      const previous = blocksNow[index - 1];
      onChange(deleteRange(blocksNow, index, index + 1, newRecordId('block')));
      if (previous) setFocusId({ id: previous.id, caret: previous.text.length });
    } else if (event.key === 'Tab') {
      event.preventDefault();
      onChange(event.shiftKey ? outdentBlock(blocksNow, index) : indentBlock(blocksNow, index));
      setFocusId({ id: current.id, caret: handle.selectionStart });
    }
  };

  const addFiles = async (files: File[]) => {
    if (!onFiles || files.length === 0) return;
    const lines = await onFiles(files);
    onChange([...latest.current, ...lines.map((line) => blockFromLine(newRecordId('block'), line))]);
  };

  const paste = (event: ClipboardEvent) => {
    const files = [...(event.clipboardData?.files ?? [])];
    if (files.length === 0 || !onFiles) return;
    event.preventDefault();
    event.stopPropagation();
    void addFiles(files);
  };

  const drop = (event: DragEvent) => {
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length === 0 || !onFiles) return;
    event.preventDefault();
    void addFiles(files);
  };

  const renderBlock = (block: NoteBlock, index: number) => {
    const media = lineMedia(block.text, inVault);
    return (
      <div
        key={block.id}
        className={`note-block note-block-${block.type}`}
        data-block-id={block.id}
        style={{ paddingLeft: `${block.indent * 12}px` }}
      >
        {block.type === 'todo' && (
          <button
            type="button"
            className="note-todo-box"
            data-state={block.checked ? 'done' : block.doing ? 'doing' : 'open'}
            aria-label="todo"
            onClick={() => replace(index, cycleTodo(block))}
          >
            {block.checked ? '✓' : block.doing ? '◐' : ''}
          </button>
        )}
        {block.type === 'ul' && <span className="note-bullet">•</span>}
        {block.type === 'quote' && <span className="note-quote-bar" />}
        <div className="note-block-body">
          <PlainTextEditor
            ref={(handle) => {
              if (handle) handles.current.set(block.id, handle);
              else handles.current.delete(block.id);
            }}
            value={block.text}
            placeholder={blocks.length === 1 ? notesText('empty_line') : undefined}
            changeDelay={400}
            onChange={(text) => setText(index, text)}
            onKeyDown={(event) => keyDown(index, event)}
          />
          {media?.kind === 'image' && imageSource && (
            <ImagePreview source={media.source} embed={media.embed} resolve={imageSource} />
          )}
          {media?.kind === 'video' && videoSource && (
            <NoteVideo source={media.source} embed={media.embed} resolve={videoSource} />
          )}
        </div>
      </div>
    );
  };

  return (
    <div
      className="block-editor"
      data-testid={testId}
      onPasteCapture={paste}
      onDrop={drop}
      onDragOver={(event) => onFiles && event.preventDefault()}
    >
      {windowed
        ? runsOf(blocks.length).map((run) => (
            <div
              key={`run-${run.index}`}
              ref={runs.observe(run.index)}
              className="note-block-run"
              data-run={run.index}
              style={
                runs.isLive(run.index) ? undefined : { height: `${runs.measured(run.index) ?? estimates[run.index]}px` }
              }
            >
              {runs.isLive(run.index) &&
                blocks.slice(run.start, run.end).map((block, offset) => renderBlock(block, run.start + offset))}
            </div>
          ))
        : blocks.map(renderBlock)}
    </div>
  );
}
