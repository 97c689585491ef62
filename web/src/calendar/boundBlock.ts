// The calendar binding of a time block as the loads and series writes read it:
// the one block type of the block writes, with the guard that narrows a block
// to a bound one.
import type { Block } from '../workspace/records';
import { isCalendarBound as namesCalendar, type TimeBlock } from './blocks/timeBlock';

export type { BlockPosition, CalendarHistoryEntry } from './blocks/timeBlock';
export type BoundBlock = TimeBlock;

/** A block written to (or being written to) a provider calendar. */
export const isCalendarBound = (block: Block): block is BoundBlock & { calendarProvider: string; calendarId: string } =>
  namesCalendar(block);

/** The account the block was written with, as text ("" when none was stamped). */
export const blockAccount = (block: BoundBlock) => (typeof block.remoteAccount === 'string' ? block.remoteAccount : '');
