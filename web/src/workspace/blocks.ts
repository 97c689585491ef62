// Editing the day plan's time blocks. Every edit replaces the list and the
// edited record only, so the persistence engine sees exactly what changed.
import { newRecordId } from './ids';
import type { Block } from './records';
import type { WorkspaceStore } from './store';

const MINUTES_PER_DAY = 24 * 60;

export function blocksOn(blocks: readonly Block[], date: string): Block[] {
  return blocks.filter((block) => block.date === date).sort((a, b) => a.startMin - b.startMin || a.endMin - b.endMin);
}

export interface NewBlock {
  title: string;
  date: string;
  startMin: number;
  /** Defaults to the start plus the workspace's default duration. */
  endMin?: number;
  projectId?: string;
  taskId?: string;
  category?: string;
}

/** Adds a confirmed focus block at the end of the list and returns it. */
export function addBlock(store: WorkspaceStore, input: NewBlock): Block {
  const { defaultDurationMin } = store.getState();
  const startMin = clampMinute(input.startMin);
  const endMin = clampMinute(input.endMin ?? startMin + defaultDurationMin);
  const block: Block = {
    id: newRecordId('block'),
    title: input.title.trim(),
    date: input.date,
    startMin,
    endMin: Math.max(endMin, startMin),
    category: input.category ?? 'focus',
    status: 'confirmed',
  };
  if (input.projectId !== undefined) block.projectId = input.projectId;
  if (input.taskId !== undefined) block.taskId = input.taskId;
  store.setState((state) => ({ blocks: [...state.blocks, block] }));
  return block;
}

/** Removes a block; the task it was made for keeps no link to it. */
export function removeBlock(store: WorkspaceStore, id: string): void {
  store.setState((state) => {
    if (!state.blocks.some((block) => block.id === id)) return {};
    const tasks = state.tasks.map((task) => {
      if (task.blockId !== id) return task;
      const unlinked = { ...task };
      delete unlinked.blockId;
      return unlinked;
    });
    return { blocks: state.blocks.filter((block) => block.id !== id), tasks };
  });
}

/** Gives a block a new title; an unknown id or an unchanged title changes nothing. */
export function renameBlock(store: WorkspaceStore, id: string, title: string): void {
  const trimmed = title.trim();
  store.setState((state) => {
    const index = state.blocks.findIndex((block) => block.id === id);
    if (index < 0 || state.blocks[index].title === trimmed) return {};
    const blocks = state.blocks.slice();
    blocks[index] = { ...blocks[index], title: trimmed };
    return { blocks };
  });
}

function clampMinute(minute: number): number {
  return Math.min(MINUTES_PER_DAY, Math.max(0, Math.round(minute)));
}
