// The agent store's SQL connection: every statement goes to the core's
// durable store through `durable_sql`, one after another, carrying the store
// epoch so that a statement meant for an earlier workspace owner's store is
// refused instead of landing in the new one.
import { invoke } from '../ipc';

export type CommandCall = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
export type SqlValue = number | string | boolean | null;
export type SqlParam = SqlValue | bigint | Uint8Array;
export type SqlRow = Record<string, SqlValue>;

export const NO_EPOCH_TEXT = 'durable_store_epoch returned no epoch';
export const NO_BLOBS_TEXT = 'durable_sql does not bind BLOBs';
export const INACTIVE_HANDLE_TEXT = 'SQLite transaction handle is no longer active';
export const ROLLBACK_FAILED_TEXT = 'SQLite rollback failed';

type Op = 'exec' | 'run' | 'get' | 'all' | 'begin' | 'commit' | 'rollback';

/** The four statement calls, both on the connection and inside a transaction. */
export interface SqlExecutor {
  exec(sql: string): Promise<void>;
  run(sql: string, params?: readonly SqlParam[]): Promise<void>;
  get(sql: string, params?: readonly SqlParam[]): Promise<SqlRow | undefined>;
  all(sql: string, params?: readonly SqlParam[]): Promise<SqlRow[]>;
}

export function bindValue(value: SqlParam): SqlValue {
  if (typeof value === 'bigint') {
    if (value > BigInt(Number.MAX_SAFE_INTEGER) || value < BigInt(Number.MIN_SAFE_INTEGER)) {
      throw new Error(`durable_sql cannot bind ${value} without losing precision`);
    }
    return Number(value);
  }
  if (value instanceof Uint8Array) throw new Error(NO_BLOBS_TEXT);
  return value;
}

// One chain per command function: the core's store holds a single connection,
// so a transaction stays free of other callers' statements only while every
// adapter over the same command function waits its turn.
const chains = new WeakMap<CommandCall, Promise<unknown>>();

function enqueue<T>(call: CommandCall, work: () => Promise<T>): Promise<T> {
  const before = chains.get(call) ?? Promise.resolve();
  const result = before.then(work, work);
  chains.set(
    call,
    result.catch(() => undefined),
  );
  return result;
}

const defaultCall: CommandCall = (cmd, args) => invoke(cmd, args);

export class DurableSqlDatabase implements SqlExecutor {
  readonly call: CommandCall;
  active = true;
  #epoch: Promise<number> | null = null;

  constructor(call: CommandCall = defaultCall) {
    this.call = call;
  }

  /** The store epoch, fetched once; a failed fetch is asked again next time. */
  epoch(): Promise<number> {
    if (!this.#epoch) {
      this.#epoch = this.call('durable_store_epoch', {}).then((value) => {
        if (typeof value !== 'number') throw new Error(NO_EPOCH_TEXT);
        return value;
      });
      this.#epoch.catch(() => {
        this.#epoch = null;
      });
    }
    return this.#epoch;
  }

  // Sent without the queue: callers either hold their place in it already
  // (a transaction) or went through `enqueue`.
  async send(op: Op, sql: string, params: readonly SqlParam[] = []): Promise<unknown> {
    const bound = params.map(bindValue);
    const epoch = await this.epoch();
    return this.call('durable_sql', { op, sql, params: bound, epoch });
  }

  exec(sql: string): Promise<void> {
    return enqueue(this.call, async () => void (await this.send('exec', sql)));
  }

  run(sql: string, params: readonly SqlParam[] = []): Promise<void> {
    return enqueue(this.call, async () => void (await this.send('run', sql, params)));
  }

  get(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow | undefined> {
    return enqueue(this.call, async () => ((await this.send('get', sql, params)) as SqlRow | null) ?? undefined);
  }

  all(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow[]> {
    return enqueue(this.call, async () => (await this.send('all', sql, params)) as SqlRow[]);
  }

  /**
   * Runs `body` between "begin" and "commit", holding the queue throughout;
   * a failing body is rolled back and its failure passed on.
   */
  transaction<T>(body: (tx: SqlExecutor) => Promise<T>): Promise<T> {
    return enqueue(this.call, async () => {
      await this.send('begin', 'BEGIN');
      const handle = new TransactionHandle(this);
      let value: T;
      try {
        value = await body(handle);
      } catch (error) {
        handle.finish();
        try {
          await this.send('rollback', 'ROLLBACK');
        } catch (rollbackError) {
          throw new AggregateError([error, rollbackError], ROLLBACK_FAILED_TEXT);
        }
        throw error;
      }
      handle.finish();
      try {
        await this.send('commit', 'COMMIT');
      } catch (commitError) {
        await this.send('rollback', 'ROLLBACK').catch(() => undefined);
        throw commitError;
      }
      return value;
    });
  }

  close(): void {
    this.active = false;
  }
}

class TransactionHandle implements SqlExecutor {
  #live = true;
  constructor(private readonly db: DurableSqlDatabase) {}

  finish(): void {
    this.#live = false;
  }

  #check(): void {
    if (!this.#live) throw new Error(INACTIVE_HANDLE_TEXT);
  }

  async exec(sql: string): Promise<void> {
    this.#check();
    await this.db.send('exec', sql);
  }

  async run(sql: string, params: readonly SqlParam[] = []): Promise<void> {
    this.#check();
    await this.db.send('run', sql, params);
  }

  async get(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow | undefined> {
    this.#check();
    return ((await this.db.send('get', sql, params)) as SqlRow | null) ?? undefined;
  }

  async all(sql: string, params: readonly SqlParam[] = []): Promise<SqlRow[]> {
    this.#check();
    return (await this.db.send('all', sql, params)) as SqlRow[];
  }
}
