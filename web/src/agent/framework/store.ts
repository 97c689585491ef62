// The agent loop's records in the durable store: conversations and their
// entries, tasks with their checkpoints, submissions and small documents
// (memos). Ids come from one counter, so every record has its own id across
// all tables; every record is JSON.
import type { DurableSqlDatabase, SqlExecutor, SqlRow } from '../durableSql';
import { migrate } from './schema';

export type RecordType = 'conversation' | 'entry' | 'task' | 'submission' | 'document';
export type TaskStatus = 'pending' | 'running' | 'waiting' | 'completing' | 'terminal';
export type SubmissionStatus = 'queued' | 'placed' | 'done' | 'unanswered';

export type TaskOutcome =
  { kind: 'completed'; result: unknown } | { kind: 'aborted'; reason: string } | { kind: 'failed'; message: string };

export interface TaskRecord<I = unknown, C = Record<string, unknown>> {
  id: number;
  kind: string;
  version: number;
  conversationId: number | null;
  status: TaskStatus;
  abortRequested: boolean;
  background: boolean;
  input: I;
  checkpoint: C;
  outcome: TaskOutcome | null;
}

export interface EntryRecord {
  id: number;
  conversationId: number;
  commitSeq: number;
  record: Record<string, unknown>;
}

const parse = <T>(row: SqlRow, column = 'record'): T => JSON.parse(row[column] as string) as T;

export class AgentStore {
  #ready: Promise<void> | null = null;

  constructor(readonly db: DurableSqlDatabase) {}

  /** Brings the tables up to date once; a failure is tried again next time. */
  ready(): Promise<void> {
    if (!this.#ready) {
      this.#ready = migrate(this.db);
      this.#ready.catch(() => {
        this.#ready = null;
      });
    }
    return this.#ready;
  }

  async #write<T>(body: (tx: SqlExecutor) => Promise<T>): Promise<T> {
    await this.ready();
    return this.db.transaction(body);
  }

  async #read(): Promise<SqlExecutor> {
    await this.ready();
    return this.db;
  }

  static async allocateId(tx: SqlExecutor, type: RecordType): Promise<number> {
    const row = await tx.get('SELECT next_id FROM durable_metadata WHERE singleton = 1');
    const id = Number(row?.next_id);
    await tx.run('UPDATE durable_metadata SET next_id = ?1 WHERE singleton = 1', [String(id + 1)]);
    await tx.run('INSERT INTO record_ids (id, record_type) VALUES (?1, ?2)', [id, type]);
    return id;
  }

  static async nextSeq(tx: SqlExecutor): Promise<number> {
    const row = await tx.get('SELECT next_seq FROM durable_metadata WHERE singleton = 1');
    const seq = Number(row?.next_seq);
    await tx.run('UPDATE durable_metadata SET next_seq = ?1 WHERE singleton = 1', [seq + 1]);
    return seq;
  }

  // Conversations ----------------------------------------------------------

  createConversation(record: Record<string, unknown> = {}, ownerTaskId: number | null = null): Promise<number> {
    return this.#write(async (tx) => {
      const id = await AgentStore.allocateId(tx, 'conversation');
      await tx.run(
        'INSERT INTO conversations (id, owner_conversation_id, owner_task_id, record) VALUES (?1, NULL, ?2, ?3)',
        [id, ownerTaskId, JSON.stringify(record)],
      );
      return id;
    });
  }

  async conversationExists(id: number): Promise<boolean> {
    const db = await this.#read();
    return (await db.get('SELECT id FROM conversations WHERE id = ?1', [id])) !== undefined;
  }

  appendEntry(conversationId: number, record: Record<string, unknown>): Promise<number> {
    return this.#write(async (tx) => {
      const id = await AgentStore.allocateId(tx, 'entry');
      const seq = await AgentStore.nextSeq(tx);
      await tx.run(
        'INSERT INTO entries (id, conversation_id, head, commit_seq, record) VALUES (?1, ?2, NULL, ?3, ?4)',
        [id, conversationId, seq, JSON.stringify(record)],
      );
      return id;
    });
  }

  async entries(conversationId: number): Promise<EntryRecord[]> {
    const db = await this.#read();
    const rows = await db.all('SELECT id, commit_seq, record FROM entries WHERE conversation_id = ?1 ORDER BY id', [
      conversationId,
    ]);
    return rows.map((row) => ({
      id: Number(row.id),
      conversationId,
      commitSeq: Number(row.commit_seq),
      record: parse<Record<string, unknown>>(row),
    }));
  }

  // Tasks --------------------------------------------------------------------

  createTask<I, C>(
    kind: string,
    version: number,
    input: I,
    checkpoint: C,
    options: { background?: boolean; conversation?: Record<string, unknown> } = {},
  ): Promise<{ taskId: number; conversationId: number | null }> {
    return this.#write(async (tx) => {
      const taskId = await AgentStore.allocateId(tx, 'task');
      let conversationId: number | null = null;
      if (options.conversation) {
        // The task owns a conversation of its own, created in the same transaction.
        conversationId = await AgentStore.allocateId(tx, 'conversation');
        await tx.run(
          'INSERT INTO conversations (id, owner_conversation_id, owner_task_id, record) VALUES (?1, NULL, ?2, ?3)',
          [conversationId, taskId, JSON.stringify(options.conversation)],
        );
      }
      const record = { version, input, checkpoint, outcome: null };
      await tx.run(
        `INSERT INTO tasks (id, conversation_id, kind, status, abort_requested, background, record)
         VALUES (?1, ?2, ?3, 'pending', 0, ?4, ?5)`,
        [taskId, conversationId, kind, options.background ? 1 : 0, JSON.stringify(record)],
      );
      return { taskId, conversationId };
    });
  }

  async task<I, C>(id: number): Promise<TaskRecord<I, C> | undefined> {
    const db = await this.#read();
    const row = await db.get('SELECT * FROM tasks WHERE id = ?1', [id]);
    return row ? toTask<I, C>(row) : undefined;
  }

  async tasks<I, C>(kind: string): Promise<TaskRecord<I, C>[]> {
    const db = await this.#read();
    const rows = await db.all('SELECT * FROM tasks WHERE kind = ?1 ORDER BY id', [kind]);
    return rows.map((row) => toTask<I, C>(row));
  }

  /** Writes a task's status, checkpoint and outcome together. */
  updateTask(
    id: number,
    change: { status?: TaskStatus; checkpoint?: unknown; outcome?: TaskOutcome; abortRequested?: boolean },
  ): Promise<void> {
    return this.#write(async (tx) => {
      const row = await tx.get('SELECT * FROM tasks WHERE id = ?1', [id]);
      if (!row) return;
      const current = toTask(row);
      // A terminal task stays as it ended: a late phase cannot revive it.
      if (current.status === 'terminal') return;
      const record = {
        version: current.version,
        input: current.input,
        checkpoint: change.checkpoint ?? current.checkpoint,
        outcome: change.outcome ?? current.outcome,
      };
      await tx.run('UPDATE tasks SET status = ?2, abort_requested = ?3, record = ?4 WHERE id = ?1', [
        id,
        change.status ?? current.status,
        (change.abortRequested ?? current.abortRequested) ? 1 : 0,
        JSON.stringify(record),
      ]);
    });
  }

  // Submissions --------------------------------------------------------------

  createSubmission(conversationId: number, requestId: string, record: Record<string, unknown>): Promise<number> {
    return this.#write(async (tx) => {
      const id = await AgentStore.allocateId(tx, 'submission');
      await tx.run(
        "INSERT INTO submissions (id, conversation_id, request_id, status, record) VALUES (?1, ?2, ?3, 'queued', ?4)",
        [id, conversationId, requestId, JSON.stringify(record)],
      );
      return id;
    });
  }

  setSubmission(id: number, status: SubmissionStatus, record: Record<string, unknown>): Promise<void> {
    return this.#write(async (tx) => {
      await tx.run('UPDATE submissions SET status = ?2, record = ?3 WHERE id = ?1', [
        id,
        status,
        JSON.stringify(record),
      ]);
    });
  }

  // Memos: one small document per key in a conversation's scope ---------------

  async memo(conversationId: number, key: string): Promise<unknown> {
    const db = await this.#read();
    const row = await db.get(
      `SELECT r.content FROM documents d JOIN document_revisions r ON r.document_id = d.id
       WHERE d.kind = 'memo' AND d.scope_kind = 'conversation' AND d.owner_id = ?1 AND d.family = 0
         AND d.key_value = ?2 AND d.retired_at IS NULL
       ORDER BY r.seq DESC LIMIT 1`,
      [String(conversationId), key],
    );
    return row ? parse<{ value: unknown }>(row, 'content').value : undefined;
  }

  setMemo(conversationId: number, key: string, value: unknown): Promise<void> {
    return this.#write(async (tx) => {
      const existing = await tx.get(
        `SELECT id FROM documents WHERE kind = 'memo' AND scope_kind = 'conversation' AND owner_id = ?1
         AND family = 0 AND key_value = ?2 AND retired_at IS NULL`,
        [String(conversationId), key],
      );
      const content = JSON.stringify({ value });
      if (existing) {
        const last = await tx.get('SELECT MAX(seq) AS seq FROM document_revisions WHERE document_id = ?1', [
          existing.id,
        ]);
        const seq = Number(last?.seq ?? 0) + 1;
        await tx.run("INSERT INTO document_revisions VALUES (?1, ?2, 'base', ?3, ?4)", [
          existing.id,
          seq,
          seq,
          content,
        ]);
        return;
      }
      const id = await AgentStore.allocateId(tx, 'document');
      await tx.run(
        `INSERT INTO documents (id, kind, family, key_value, scope_kind, owner_id, created_at, retired_at, record)
         VALUES (?1, 'memo', 0, ?2, 'conversation', ?3, ?4, NULL, '{}')`,
        [id, key, String(conversationId), Date.now()],
      );
      await tx.run("INSERT INTO document_revisions VALUES (?1, 1, 'base', 1, ?2)", [id, content]);
    });
  }
}

function toTask<I, C>(row: SqlRow): TaskRecord<I, C> {
  const record = parse<{ version: number; input: I; checkpoint: C; outcome: TaskOutcome | null }>(row);
  return {
    id: Number(row.id),
    kind: row.kind as string,
    version: record.version,
    conversationId: row.conversation_id === null ? null : Number(row.conversation_id),
    status: row.status as TaskStatus,
    abortRequested: row.abort_requested === 1,
    background: row.background === 1,
    input: record.input,
    checkpoint: record.checkpoint,
    outcome: record.outcome,
  };
}
