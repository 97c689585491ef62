import { describe, expect, it } from 'vitest';
import { createAiScheduleService } from './aiScheduleService';

describe('reading the AI schedules', () => {
  it('reads at most once a minute unless forced, and waits a minute after a failure', async () => {
    let clock = 0;
    let calls = 0;
    let fail = true;
    const service = createAiScheduleService(
      () => {
        calls += 1;
        return fail
          ? Promise.reject(new Error('AI_SCHEDULES_READ'))
          : Promise.resolve([
              {
                source: 'codex',
                id: 'n',
                name: 'Nightly',
                cron: '0 2 * * *',
                rrule: null,
                enabled: true,
                lastRunAt: null,
              },
            ]);
      },
      () => clock,
    );
    await service.load();
    expect(calls).toBe(1);
    expect(service.schedules()).toEqual([]);
    fail = false;
    clock = 59_999;
    await service.load();
    expect(calls).toBe(1);
    clock = 60_000;
    await service.load();
    expect(calls).toBe(2);
    expect(service.schedules().map((s) => s.name)).toEqual(['Nightly']);
    await service.load(true);
    expect(calls).toBe(3);
  });
});
