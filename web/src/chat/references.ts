// Items the person puts into the chat ("Add to AI Chat", Ctrl+L): a calendar
// card or a task, carried with the next message as a block of reference lines
// so the assistant knows exactly which item is meant.
import { clockRange } from '../calendar/dates';
import type { ViewItem } from '../calendar/items';
import type { WorkspaceState } from '../workspace/state';

export type ChatReference =
  | { kind: 'schedule'; id: string; source: string; title: string; date: string; time: string }
  | { kind: 'task'; id: string; title: string; stage: string; project: string; hours: number };

export const REFERENCE_HEADING = '\n\n[引用时间卡片]\n';

export function scheduleReference(item: ViewItem): ChatReference {
  const source = item.kind === 'external' ? (item.event?.provider ?? 'calendar') : 'timebox';
  return {
    kind: 'schedule',
    id: item.kind === 'external' ? (item.event?.id ?? item.id) : item.id,
    source,
    title: item.title,
    date: item.date,
    time: item.allDay ? '全天' : clockRange(item.startMin, item.endMin),
  };
}

export function taskReference(
  state: Pick<WorkspaceState, 'tasks' | 'projects'>,
  id: string,
): ChatReference | undefined {
  const task = state.tasks.find((t) => t.id === id);
  if (!task) return undefined;
  return {
    kind: 'task',
    id: task.id,
    title: task.title,
    stage: task.inboxStage ?? task.status,
    project: state.projects.find((p) => p.id === task.projectId)?.name ?? '',
    hours: task.hours,
  };
}

export const referenceLabel = (reference: ChatReference) =>
  reference.kind === 'schedule' ? `${reference.title} · ${reference.date} ${reference.time}` : reference.title;

function line(reference: ChatReference): string {
  if (reference.kind === 'schedule')
    return `- 日程：来源 ${reference.source}；日程 ID：${reference.id}；标题：${JSON.stringify(reference.title)}；日期：${reference.date}；时间：${reference.time}`;
  return `- 任务：ID：${reference.id}；标题：${JSON.stringify(reference.title)}；阶段：${reference.stage}；项目：${reference.project || '无'}；预计 ${reference.hours} 小时`;
}

/** The message as sent: the person's text, then one line per referenced item. */
export function messageWithReferences(text: string, references: readonly ChatReference[]): string {
  if (references.length === 0) return text;
  return `${text}${REFERENCE_HEADING}${references.map(line).join('\n')}`;
}

const keyOf = (reference: ChatReference) => `${reference.kind}:${reference.id}`;

/** Adds references to a list, each item once. */
export function withReferences(list: readonly ChatReference[], added: readonly ChatReference[]): ChatReference[] {
  const seen = new Set(list.map(keyOf));
  const next = [...list];
  for (const reference of added)
    if (!seen.has(keyOf(reference))) {
      seen.add(keyOf(reference));
      next.push(reference);
    }
  return next;
}
