// The front end's workspace: the store of the workspace document's records and
// the engine that loads and saves it.
export * from './blocks';
export * from './busy';
export * from './calendarGuard';
export * from './delta';
export * from './document';
export * from './failures';
export * from './normalize';
export * from './persistence';
export * from './projection';
export * from './records';
export * from './repository';
export * from './searchIndex';
export * from './state';
export * from './status';
export * from './store';
export * from './texts';
export * from './workspace';
export { DayBlocks } from './DayBlocks';
export { WorkspaceProvider, useWorkspaceContext } from './WorkspaceProvider';
export * from './tasks';
export * from './dailyNotes';
export * from './notes';
export * from './scope';
