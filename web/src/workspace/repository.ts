// Where the engine stores the document. The desktop repository calls the
// core's document and cloud commands.
import { invoke } from '../ipc';
import type { DocumentPatch } from './delta';
import type { WorkspaceDocument } from './document';
import type { CloudDelta, CloudProjection } from './projection';

export interface SaveRequest {
  document: WorkspaceDocument;
  expectedOwner: string | null;
  cloudProjection?: CloudProjection;
  cloudError?: string;
}

export interface PatchRequest {
  patch: DocumentPatch;
  expectedOwner: string | null;
  cloudProjection?: CloudProjection;
  cloudDelta?: CloudDelta;
  cloudError?: string;
}

/** The answer of a save or patch; generations are decimal texts. */
export interface DocumentSaveResult {
  owner: string;
  previous: string;
  generation: string;
  rows: { key: string; entry: unknown }[];
}

/** Where the active owner's workspace stands; `document` only from a snapshot. */
export interface CloudWorkspaceState {
  owner: string;
  generation: string;
  state: { blockFormat?: unknown; [key: string]: unknown } | null;
  document: unknown;
  error: string | null;
  stateUnchanged?: boolean;
  notice?: unknown;
}

export interface WorkspaceRepository {
  save(request: SaveRequest): Promise<DocumentSaveResult>;
  patch?(request: PatchRequest): Promise<DocumentSaveResult>;
  metadata?(knownGeneration?: string): Promise<CloudWorkspaceState>;
  snapshot(): Promise<CloudWorkspaceState>;
  commit?(request: Record<string, unknown>): Promise<CloudWorkspaceState>;
  /** Repositories that other writers share: tells when storage changed. */
  subscribeChanges?(listener: () => void): () => void;
  unchangedSinceBaseline?(): Promise<boolean>;
  acceptSnapshot?(snapshot: CloudWorkspaceState): void;
}

export const LOCAL_OWNER = 'local';

export function blockFormatOf(state: CloudWorkspaceState): unknown {
  return state.state?.blockFormat ?? null;
}

export function createDesktopRepository(): WorkspaceRepository {
  return {
    save: (request) => invoke<DocumentSaveResult>('document_save', { ...request }),
    patch: (request) => invoke<DocumentSaveResult>('document_patch', { ...request }),
    metadata: (knownGeneration) => invoke<CloudWorkspaceState>('cloud_metadata', { knownGeneration }),
    snapshot: () => invoke<CloudWorkspaceState>('cloud_snapshot'),
    commit: (request) => invoke<CloudWorkspaceState>('cloud_commit', request),
  };
}
