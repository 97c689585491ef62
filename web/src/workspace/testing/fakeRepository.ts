import { vi } from 'vitest';
import type {
  CloudWorkspaceState,
  DocumentSaveResult,
  PatchRequest,
  SaveRequest,
  WorkspaceRepository,
} from '../repository';

export type RecordedWrite = { op: 'save'; request: SaveRequest } | { op: 'patch'; request: PatchRequest };

type Refusal = string | undefined;

/**
 * An in-memory repository that records every write. `refuseSave` and
 * `refusePatch` give a refusal text per call (undefined lets it through).
 */
export function fakeRepository(
  options: {
    snapshot?: Partial<CloudWorkspaceState>;
    refuseSave?: () => Refusal;
    refusePatch?: () => Refusal;
    metadata?: () => Partial<CloudWorkspaceState>;
  } = {},
) {
  const writes: RecordedWrite[] = [];
  let generation = 0;
  const answer = (): DocumentSaveResult => {
    generation += 1;
    return { owner: 'local', previous: String(generation - 1), generation: String(generation), rows: [] };
  };
  const state = (extra: Partial<CloudWorkspaceState> = {}): CloudWorkspaceState => ({
    owner: 'local',
    generation: String(generation),
    state: null,
    document: null,
    error: null,
    ...extra,
  });
  const repository = {
    writes,
    save: vi.fn(async (request: SaveRequest) => {
      writes.push({ op: 'save', request });
      const refusal = options.refuseSave?.();
      if (refusal !== undefined) throw refusal;
      return answer();
    }),
    patch: vi.fn(async (request: PatchRequest) => {
      writes.push({ op: 'patch', request });
      const refusal = options.refusePatch?.();
      if (refusal !== undefined) throw refusal;
      return answer();
    }),
    snapshot: vi.fn(async () => state(options.snapshot)),
    metadata: vi.fn(async () => state(options.metadata?.())),
  } satisfies WorkspaceRepository & { writes: RecordedWrite[] };
  return repository;
}

export type FakeRepository = ReturnType<typeof fakeRepository>;
