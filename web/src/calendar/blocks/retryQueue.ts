// Failed block writes come back by themselves when the failure looks passing
// (no network, a busy server); others wait for the person's "!" button.
import { failureText } from '../../workspace/failures';
import type { Block } from '../../workspace/records';
import { isCalendarBound, undeletedHistory, type TimeBlock } from './timeBlock';
import { CalendarPolicyError, TaskCalendarWriteError } from './writeErrors';

const FIRST_DELAY_MS = 30_000;
const LONGEST_DELAY_MS = 1_800_000;

/** The wait after the n-th failure in a row: 30 s doubling, at most 30 minutes. */
export function retryDelayMs(failures: number): number {
  return Math.min(LONGEST_DELAY_MS, FIRST_DELAY_MS * 2 ** Math.max(0, failures - 1));
}

const PASSING_TEXTS = [
  '无法连接',
  '连不上',
  '安全连接中断',
  '请求过于频繁',
  '操作结果可能尚未确认',
  '后台任务已中断',
  '超时',
];
// 429 or 5xx in ASCII or full-width brackets, "HTTP " before it or not.
const PASSING_STATUS = /[(（](?:HTTP )?(?:429|5\d\d)[)）]/;
const PASSING_WORDS = /network|timeout|timed out|fetch failed|offline/i;

/** Whether a failure may go away by itself, so that the write is tried again without being asked. */
export function isRetryable(error: unknown): boolean {
  if (error instanceof TaskCalendarWriteError) return error.code === 'WORK_ERROR_PROPOSAL_APPLYING';
  if (error instanceof CalendarPolicyError) return false;
  const text = failureText(error);
  return PASSING_TEXTS.some((part) => text.includes(part)) || PASSING_STATUS.test(text) || PASSING_WORDS.test(text);
}

/** A block the queue looks after: confirmed, failed, and bound or still owing a delete. */
export function isRetryEligible(block: Block): boolean {
  const timeBlock = block as TimeBlock;
  return (
    block.status === 'confirmed' &&
    timeBlock.remoteSync === 'error' &&
    (isCalendarBound(timeBlock) || undeletedHistory(timeBlock).length > 0)
  );
}

interface RetryEntry {
  failures: number;
  nextAt: number;
  permanent: boolean;
}

export interface RetryQueueDeps {
  now: () => number;
  blocks: () => readonly Block[];
  /** Whether a write of the block is under way (its chain is busy). */
  writing: (id: string) => boolean;
  /** Saves the block again; its outcome comes back through `failed` / `succeeded`. */
  retry: (block: TimeBlock) => Promise<unknown>;
}

export interface RunOptions {
  providers?: readonly string[];
  force?: boolean;
}

export function createRetryQueue(deps: RetryQueueDeps) {
  const entries = new Map<string, RetryEntry>();
  const retrying = new Set<string>();

  const touches = (block: TimeBlock, providers: readonly string[]) =>
    providers.includes(block.calendarProvider ?? '') ||
    undeletedHistory(block).some((entry) => providers.includes(entry.provider));

  async function attempt(block: TimeBlock) {
    retrying.add(block.id);
    try {
      await deps.retry(block);
    } catch {
      // Recorded through `failed`.
    } finally {
      retrying.delete(block.id);
    }
  }

  return {
    failed(id: string, error: unknown) {
      const failures = (entries.get(id)?.failures ?? 0) + 1;
      entries.set(id, { failures, nextAt: deps.now() + retryDelayMs(failures), permanent: !isRetryable(error) });
    },
    succeeded(id: string) {
      entries.delete(id);
    },
    entry: (id: string): Readonly<RetryEntry> | undefined => entries.get(id),
    /** One pass: forgets blocks that need nothing more and retries the due ones, one after the other. */
    async run(options: RunOptions = {}) {
      const blocks = deps.blocks();
      const eligible = new Map(blocks.filter(isRetryEligible).map((block) => [block.id, block as TimeBlock]));
      for (const id of [...entries.keys()]) if (!eligible.has(id)) entries.delete(id);
      for (const block of eligible.values()) {
        if (retrying.has(block.id) || deps.writing(block.id)) continue;
        if (options.providers && !touches(block, options.providers)) continue;
        const entry = entries.get(block.id);
        if (entry && (entry.permanent || (!options.force && entry.nextAt > deps.now()))) continue;
        // The block may have changed while earlier ones were retried.
        const current = deps.blocks().find((each) => each.id === block.id);
        if (!current || !isRetryEligible(current)) continue;
        await attempt(current as TimeBlock);
      }
    },
    /** The card's "!" button: at once, whatever the failure was. */
    async retryNow(id: string) {
      const block = deps.blocks().find((each) => each.id === id);
      if (!block || !isRetryEligible(block) || retrying.has(id) || deps.writing(id)) return;
      await attempt(block as TimeBlock);
    },
  };
}

export type RetryQueue = ReturnType<typeof createRetryQueue>;
