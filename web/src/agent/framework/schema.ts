// The tables the agent loop keeps in the durable store, and their migrations.
// Every record is a JSON text checked by SQLite itself, so a half-written or
// foreign value never reads back as a record.
import type { SqlExecutor } from '../durableSql';

export interface Migration {
  version: number;
  sql: string;
}

export const MIGRATIONS_NOT_CONTIGUOUS = 'Durable SQLite migrations must have contiguous versions starting at 1';
export const SCHEMA_METADATA_MISSING = 'Durable SQLite schema metadata is missing';
export const METADATA_MISSING = 'Durable SQLite metadata is missing';

export function schemaTooNewText(stored: number, newest: number): string {
  return `Durable SQLite schema version ${stored} is newer than supported version ${newest}`;
}

const BOOTSTRAP = `
CREATE TABLE IF NOT EXISTS durable_schema (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  version INTEGER NOT NULL CHECK (version >= 0)
) STRICT;
INSERT OR IGNORE INTO durable_schema (singleton, version) VALUES (1, 0);
`;

const VERSION_1 = `
CREATE TABLE durable_metadata (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  next_id TEXT NOT NULL,
  next_seq INTEGER NOT NULL
) STRICT;
INSERT INTO durable_metadata (singleton, next_id, next_seq) VALUES (1, '2', 1);
CREATE TABLE record_ids (
  id INTEGER PRIMARY KEY,
  record_type TEXT NOT NULL CHECK (record_type IN ('conversation', 'entry', 'task', 'submission', 'document'))
) STRICT;
CREATE TABLE conversations (
  id INTEGER PRIMARY KEY,
  owner_conversation_id INTEGER,
  owner_task_id INTEGER,
  record TEXT NOT NULL CHECK (json_valid(record))
) STRICT;
CREATE INDEX conversations_by_owner_conversation ON conversations (owner_conversation_id, id);
CREATE INDEX conversations_by_owner_task ON conversations (owner_task_id, id);
CREATE TABLE entries (
  id INTEGER PRIMARY KEY,
  conversation_id INTEGER NOT NULL,
  head TEXT,
  commit_seq INTEGER NOT NULL,
  record TEXT NOT NULL CHECK (json_valid(record))
) STRICT;
CREATE INDEX entries_by_conversation ON entries (conversation_id, id DESC);
CREATE INDEX entries_heads ON entries (conversation_id, head) WHERE head IS NOT NULL;
CREATE TABLE tasks (
  id INTEGER PRIMARY KEY,
  conversation_id INTEGER,
  kind TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'running', 'waiting', 'completing', 'terminal')),
  abort_requested INTEGER NOT NULL CHECK (abort_requested IN (0, 1)),
  background INTEGER NOT NULL CHECK (background IN (0, 1)),
  record TEXT NOT NULL CHECK (json_valid(record))
) STRICT;
CREATE INDEX tasks_by_status ON tasks (status, id);
CREATE INDEX tasks_by_conversation ON tasks (conversation_id, id);
CREATE INDEX tasks_by_kind ON tasks (kind, id);
CREATE INDEX tasks_by_abort ON tasks (abort_requested, id);
CREATE INDEX tasks_by_background ON tasks (background, id);
CREATE TABLE submissions (
  id INTEGER PRIMARY KEY,
  conversation_id INTEGER NOT NULL,
  request_id TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'placed', 'done', 'unanswered')),
  record TEXT NOT NULL CHECK (json_valid(record))
) STRICT;
CREATE INDEX submissions_by_request ON submissions (request_id);
CREATE INDEX submissions_by_conversation ON submissions (conversation_id, id);
CREATE INDEX submissions_by_status ON submissions (status, id);
CREATE TABLE documents (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  family INTEGER NOT NULL CHECK (family IN (0, 1)),
  key_value TEXT NOT NULL,
  scope_kind TEXT NOT NULL CHECK (scope_kind IN ('session', 'conversation', 'task')),
  owner_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  retired_at INTEGER,
  record TEXT NOT NULL CHECK (json_valid(record))
) STRICT;
CREATE INDEX documents_by_address ON documents (kind, scope_kind, owner_id, family, key_value, created_at DESC, retired_at);
CREATE INDEX documents_by_scope ON documents (scope_kind, owner_id);
CREATE INDEX documents_by_scope_kind ON documents (scope_kind, owner_id, kind);
CREATE TABLE document_revisions (
  document_id INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('base', 'delta')),
  version INTEGER NOT NULL,
  content TEXT NOT NULL CHECK (json_valid(content)),
  PRIMARY KEY (document_id, seq)
) STRICT;
CREATE INDEX document_revisions_by_kind ON document_revisions (document_id, kind, seq DESC);
`;

export const MIGRATIONS: readonly Migration[] = [{ version: 1, sql: VERSION_1 }];

export function checkMigrations(migrations: readonly Migration[]): void {
  migrations.forEach((migration, index) => {
    if (migration.version !== index + 1) throw new Error(MIGRATIONS_NOT_CONTIGUOUS);
  });
}

/** Brings the store to the newest schema in one transaction per step. */
export async function migrate(
  db: SqlExecutor & { transaction<T>(body: (tx: SqlExecutor) => Promise<T>): Promise<T> },
  migrations: readonly Migration[] = MIGRATIONS,
): Promise<void> {
  checkMigrations(migrations);
  const newest = migrations.length;
  await db.transaction(async (tx) => {
    await tx.exec(BOOTSTRAP);
    const row = await tx.get('SELECT version FROM durable_schema WHERE singleton = 1');
    if (!row || typeof row.version !== 'number') throw new Error(SCHEMA_METADATA_MISSING);
    const stored = row.version;
    if (stored > newest) throw new Error(schemaTooNewText(stored, newest));
    for (const migration of migrations.slice(stored)) {
      await tx.exec(migration.sql);
      await tx.run('UPDATE durable_schema SET version = ?1 WHERE singleton = 1', [migration.version]);
    }
    const metadata = await tx.get('SELECT next_id FROM durable_metadata WHERE singleton = 1');
    if (!metadata) throw new Error(METADATA_MISSING);
  });
}
