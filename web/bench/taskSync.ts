// Speed of the task sync engine: 5,000 linked tasks, 500 of them edited
// locally. Times the plan alone (matching and three-way merges) and a whole
// run against the in-memory task service (500 saves recorded as operations).
// Run: npx vite-node bench/taskSync.ts [rounds]
import { performance } from 'node:perf_hooks';
import type { Task } from '../src/workspace/records';
import { defaultWorkspaceState } from '../src/workspace/state';
import { createWorkspaceStore } from '../src/workspace/store';
import { syncCloudTasksOnce } from '../src/tasks/sync/engine';
import { planSync } from '../src/tasks/sync/plan';
import { patchTaskSync, taskSyncOf } from '../src/tasks/sync/settings';
import { createFakeTaskService } from '../src/tasks/sync/testing/fakeTaskService';

const TASKS = 5000;
const EDITS = 500;
const rounds = Number(process.argv[2] ?? 7);

async function linkedWorkspace() {
  const lists = Array.from({ length: 10 }, (_, i) => ({ id: `l${i}`, title: `List ${i}`, writable: true }));
  const service = createFakeTaskService(lists);
  const tasks: Task[] = Array.from({ length: TASKS }, (_, i) => ({
    id: `t${i}`,
    title: `Task ${i} #bench`,
    notes: `notes of ${i}`,
    hours: 1,
    projectId: '',
    status: 'unscheduled',
    inboxStage: '待办',
    origin: 'task',
    due: `2026-03-${String((i % 28) + 1).padStart(2, '0')}`,
  }));
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), ready: true, tasks });
  patchTaskSync(store, 'dida', {
    enabled: true,
    account: 'a',
    connected: true,
    lists,
    selectedIds: lists.map((l) => l.id),
    defaultListId: 'l0',
  });
  const deps = { store, client: service, persist: () => Promise.resolve() };
  await syncCloudTasksOnce(deps, 'dida'); // exports and links every task
  if (Object.keys(taskSyncOf(store.getState(), 'dida').links).length !== TASKS) throw new Error('not all tasks linked');
  store.setState((state) => ({
    tasks: state.tasks.map((task, i) =>
      i % (TASKS / EDITS) === 0 ? { ...task, title: `${task.title} edited` } : task,
    ),
  }));
  return { store, service, deps };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const planTimes: number[] = [];
const runTimes: number[] = [];
for (let round = 0; round < rounds; round += 1) {
  const { store, service, deps } = await linkedWorkspace();
  const state = store.getState();
  const settings = taskSyncOf(state, 'dida');
  const items = Object.values(settings.cache);
  let started = performance.now();
  const actions = planSync({
    provider: 'dida',
    tasks: state.tasks,
    blocks: state.blocks,
    settings,
    items,
    importKey: (item) => item.id,
    account: 'a',
  });
  planTimes.push(performance.now() - started);
  if (actions.length !== TASKS) throw new Error(`planned ${actions.length} actions`);

  const savesBefore = service.calls.filter((c) => c.action === 'save').length;
  started = performance.now();
  await syncCloudTasksOnce(deps, 'dida');
  runTimes.push(performance.now() - started);
  const saves = service.calls.filter((c) => c.action === 'save').length - savesBefore;
  if (saves !== EDITS) throw new Error(`sent ${saves} saves`);
}

console.log(`plan of ${TASKS} linked tasks with ${EDITS} local edits: median ${median(planTimes).toFixed(1)} ms`);
console.log(`whole run (read, plan, ${EDITS} saves, links and cache): median ${median(runTimes).toFixed(1)} ms`);
console.log(
  `rounds ${rounds}; plan ${planTimes.map((t) => t.toFixed(1)).join(' ')}; run ${runTimes.map((t) => t.toFixed(0)).join(' ')}`,
);
