// The chat turn's pure pieces, shared by the chat panel.
export { AUTO_CONFIRM_CLI_AGENTS, proposalChangeFacts, shouldAutoConfirm } from './autoConfirm';
export type { AutoConfirmInput, ProposalChangeFacts, TurnItem } from './autoConfirm';
export { CALENDAR_PROVIDERS, calendarsToRead, isGreeting } from './calendarsToRead';
export type { CalendarConnection, CalendarProvider, CalendarReadPlan } from './calendarsToRead';
export { COMPACTION_TEXTS, CompactionError, compactHistory, inAppFixedBytes } from './compaction';
export type { CompactionBudget, CompactionInput, CompactionResult, HistoryMessage } from './compaction';
export {
  MAX_WEEKS,
  TOO_MANY_WEEKS,
  TooManyWeeksError,
  isConfirmation,
  monthWeeks,
  turnWeeks,
  weeksNamedIn,
} from './weeks';
export type { TurnWeeksInput } from './weeks';
