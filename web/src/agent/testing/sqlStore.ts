// A real SQLite database (sql.js) behind a `durable_sql` command function, for
// tests of the agent store: the same operations, epoch refusal and single
// connection as the core's durable store.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import initSqlJs, { type Database } from 'sql.js';
import type { CommandCall, SqlValue } from '../durableSql';

const require = createRequire(import.meta.url);

export const ACCOUNT_CHANGED = 'DURABLE_ACCOUNT_CHANGED';

export interface SqlStore {
  db: Database;
  epoch: number;
  calls: { cmd: string; args: Record<string, unknown> }[];
  call: CommandCall;
  /** A command function that adds more commands in front of the store's two. */
  with(extra: Record<string, (args: Record<string, unknown>) => unknown>): CommandCall;
}

export async function openSqlStore(): Promise<SqlStore> {
  const dist = dirname(require.resolve('sql.js/dist/sql-wasm.wasm'));
  const SQL = await initSqlJs({ locateFile: (file: string) => join(dist, file) });
  const db = new SQL.Database();
  const store: SqlStore = {
    db,
    epoch: 0,
    calls: [],
    call: async (cmd, args) => {
      store.calls.push({ cmd, args });
      if (cmd === 'durable_store_epoch') return store.epoch;
      if (cmd !== 'durable_sql') throw `Command ${cmd} not found`;
      if (args.epoch !== undefined && args.epoch !== store.epoch) throw ACCOUNT_CHANGED;
      return execute(db, args.op as string, args.sql as string, args.params as SqlValue[]);
    },
    with: (extra) => async (cmd, args) => {
      const handler = extra[cmd];
      if (handler) return handler(args);
      return store.call(cmd, args);
    },
  };
  return store;
}

function execute(db: Database, op: string, sql: string, params: SqlValue[]): unknown {
  const bound = params.map((value) => (typeof value === 'boolean' ? Number(value) : value));
  try {
    switch (op) {
      case 'exec':
        db.exec(sql);
        return null;
      case 'run':
        db.run(sql, bound);
        return null;
      case 'begin':
        db.exec('BEGIN IMMEDIATE');
        return null;
      case 'commit':
        db.exec('COMMIT');
        return null;
      case 'rollback':
        db.exec('ROLLBACK');
        return null;
      case 'get':
      case 'all': {
        const statement = db.prepare(sql);
        try {
          statement.bind(bound);
          const rows: Record<string, unknown>[] = [];
          while (statement.step()) {
            rows.push(statement.getAsObject());
            if (op === 'get') break;
          }
          return op === 'get' ? (rows[0] ?? null) : rows;
        } finally {
          statement.free();
        }
      }
      default:
        throw new Error(`unknown op ${op}`);
    }
  } catch (error) {
    // The core answers a refusal with the SQLite message alone.
    throw error instanceof Error ? error.message : error;
  }
}
