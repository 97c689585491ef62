// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  DurableSqlDatabase,
  INACTIVE_HANDLE_TEXT,
  NO_BLOBS_TEXT,
  NO_EPOCH_TEXT,
  ROLLBACK_FAILED_TEXT,
} from './durableSql';
import type { SqlExecutor } from './durableSql';
import { migrate, schemaTooNewText, MIGRATIONS_NOT_CONTIGUOUS } from './framework/schema';
import { ACCOUNT_CHANGED, openSqlStore } from './testing/sqlStore';

describe('DurableSqlDatabase', () => {
  it('refuses values it cannot bind before anything is sent', async () => {
    const store = await openSqlStore();
    const db = new DurableSqlDatabase(store.call);
    await expect(db.run('SELECT ?1', [2n ** 53n])).rejects.toThrow(
      'durable_sql cannot bind 9007199254740992 without losing precision',
    );
    await expect(db.run('SELECT ?1', [new Uint8Array([1])])).rejects.toThrow(NO_BLOBS_TEXT);
    expect(store.calls.filter((c) => c.cmd === 'durable_sql')).toEqual([]);
    // A safe big integer passes as a number.
    expect(await db.get('SELECT ?1 AS v', [2n ** 52n])).toEqual({ v: 2 ** 52 });
  });

  it('fetches the epoch once, carries it, and asks again after a failed fetch', async () => {
    const store = await openSqlStore();
    let failNext = true;
    let epochAsked = 0;
    const call = store.with({
      durable_store_epoch: () => {
        epochAsked += 1;
        if (failNext) {
          failNext = false;
          return 'not a number';
        }
        return store.epoch;
      },
    });
    const db = new DurableSqlDatabase(call);
    await expect(db.get('SELECT 1 AS one')).rejects.toThrow(NO_EPOCH_TEXT);
    expect(await db.get('SELECT 1 AS one')).toEqual({ one: 1 });
    expect(await db.all('SELECT 2 AS two')).toEqual([{ two: 2 }]);
    const sent = store.calls.filter((c) => c.cmd === 'durable_sql');
    expect(sent.map((c) => c.args.epoch)).toEqual([0, 0]);
    expect(epochAsked).toBe(2);

    // A failed statement leaves the chain going.
    const failed = db.run('INSERT INTO missing VALUES (1)');
    const next = db.get('SELECT 3 AS three');
    await expect(failed).rejects.toMatch(/no such table/);
    expect(await next).toEqual({ three: 3 });

    // The owner switched: the old epoch is refused by the store.
    store.epoch = 1;
    await expect(db.get('SELECT 1')).rejects.toBe(ACCOUNT_CHANGED);
  });

  it('keeps a transaction free of statements from other adapters over the same command function', async () => {
    const store = await openSqlStore();
    const first = new DurableSqlDatabase(store.call);
    const second = new DurableSqlDatabase(store.call);
    await first.exec('CREATE TABLE t (v INTEGER) STRICT');
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const tx = first.transaction(async (handle) => {
      await handle.run('INSERT INTO t VALUES (1)');
      await gate;
      await handle.run('INSERT INTO t VALUES (2)');
    });
    const outside = second.run('INSERT INTO t VALUES (3)');
    await new Promise((resolve) => setTimeout(resolve, 10));
    release();
    await Promise.all([tx, outside]);
    const ops = store.calls
      .filter((c) => c.cmd === 'durable_sql')
      .map((c) => `${c.args.op as string}:${c.args.sql as string}`);
    expect(ops.slice(1)).toEqual([
      'begin:BEGIN',
      'run:INSERT INTO t VALUES (1)',
      'run:INSERT INTO t VALUES (2)',
      'commit:COMMIT',
      'run:INSERT INTO t VALUES (3)',
    ]);
  });

  it('rolls back a failing body, reports a failing rollback with both errors, and retires the handle', async () => {
    const store = await openSqlStore();
    const db = new DurableSqlDatabase(store.call);
    await db.exec('CREATE TABLE t (v INTEGER) STRICT');
    await expect(
      db.transaction(async (tx) => {
        await tx.run('INSERT INTO t VALUES (1)');
        throw new Error('body failed');
      }),
    ).rejects.toThrow('body failed');
    expect(await db.all('SELECT v FROM t')).toEqual([]);

    const failingRollback = store.with({
      durable_sql: (args) => {
        if (args.op === 'rollback') throw 'cannot roll back';
        return store.call('durable_sql', args);
      },
    });
    const broken = new DurableSqlDatabase(failingRollback);
    const failure = await broken
      .transaction(async () => {
        throw new Error('body failed');
      })
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AggregateError);
    expect((failure as AggregateError).message).toBe(ROLLBACK_FAILED_TEXT);
    expect((failure as AggregateError).errors).toEqual([new Error('body failed'), 'cannot roll back']);
    store.db.exec('ROLLBACK');

    let kept: SqlExecutor | undefined;
    await db.transaction(async (tx) => {
      kept = tx;
    });
    await expect(kept!.get('SELECT 1')).rejects.toThrow(INACTIVE_HANDLE_TEXT);
  });
});

describe('store schema', () => {
  it('creates the tables once, refuses a newer schema and gapped migrations', async () => {
    const store = await openSqlStore();
    const db = new DurableSqlDatabase(store.call);
    await migrate(db);
    await migrate(db);
    const tables = await db.all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    expect(tables.map((row) => row.name)).toEqual([
      'conversations',
      'document_revisions',
      'documents',
      'durable_metadata',
      'durable_schema',
      'entries',
      'record_ids',
      'submissions',
      'tasks',
    ]);
    expect(await db.get('SELECT next_id, next_seq FROM durable_metadata')).toEqual({ next_id: '2', next_seq: 1 });
    await expect(db.run("INSERT INTO tasks VALUES (5, NULL, 'k', 'pending', 0, 0, 'not json')")).rejects.toMatch(
      /CHECK constraint/,
    );

    await db.run('UPDATE durable_schema SET version = 3');
    await expect(migrate(db)).rejects.toThrow(schemaTooNewText(3, 1));
    await expect(migrate(db, [{ version: 2, sql: '' }])).rejects.toThrow(MIGRATIONS_NOT_CONTIGUOUS);
  });
});
