// One sync run of a task service: read, plan, carry out each action and record
// every step in the workspace, so an interrupted run resumes without doing a
// remote change twice.
import { failureText } from '../../workspace/failures';
import type { Project, Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { STAGE_TODO, localDate } from '../stages';
import {
  addImportedTask,
  adoptImportedTask,
  applyRemoteValue,
  nextOpenStage,
  openStageOf,
  removeDeletedTask,
  tagLinkedTasks,
} from './localApply';
import { chosenLists, planSync, type SyncAction } from './plan';
import type { TaskServiceClient } from './service';
import { isConnected, patchTaskSync, settingsKey, taskSyncOf } from './settings';
import { exportListOf, exportOperation, mapTodoistProjects, projectsToExport } from './todoistProjects';
import {
  SERVICE_TAGS,
  type LinkRecord,
  type RemoteItem,
  type RemoteList,
  type TaskProvider,
  type TaskSnapshot,
  type TaskSource,
  type TaskSyncSettings,
} from './types';
import { fieldsOf, itemValue, localFingerprint, localValue, matchesRemote, normalizeRemote } from './values';

export interface SyncDeps {
  store: WorkspaceStore;
  client: TaskServiceClient;
  /** Saves the workspace document. */
  persist: () => Promise<void>;
  now?: () => Date;
  newOperationId?: () => string;
}

/** Stops a run quietly: its settings changed while it waited. */
class SettingsChanged extends Error {}

/** The local identifier of a one-time import of a remote item. */
export function importKey(provider: TaskSource, account: string, item: Pick<RemoteItem, 'listId' | 'id'>): string {
  return ['task-import', provider, account, item.listId, item.id]
    .map((part, i) => (i === 0 ? part : encodeURIComponent(part)))
    .join(':');
}

/** The project a list of the service lands in. */
export function listProjectId(provider: TaskProvider, account: string, listId: string): string {
  const kind = provider === 'todoist' ? 'todoist-project' : `${provider}-project`;
  return `${kind}:${encodeURIComponent(account)}:${listId}`;
}

/** The project a section of a Todoist inbox lands in. */
export function sectionProjectId(account: string, sectionId: string): string {
  return `todoist-section:${encodeURIComponent(account)}:${sectionId}`;
}

export const LIST_COLOURS: Partial<Record<TaskProvider, string>> = {
  'microsoft-todo': '#2383e2',
  'google-tasks': '#2383e2',
  todoist: '#e44332',
};

/** A random UUID (version 4): the task services take an operation id in this form only. */
export function randomOperationId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const indexes = new WeakMap<readonly Task[], Map<string, Task>>();

/** Tasks by id, worked out once per task list. */
function taskIndex(tasks: readonly Task[]): Map<string, Task> {
  let index = indexes.get(tasks);
  if (!index) {
    index = new Map(tasks.map((task) => [task.id, task]));
    indexes.set(tasks, index);
  }
  return index;
}

export async function syncCloudTasksOnce(deps: SyncDeps, provider: TaskProvider): Promise<void> {
  const { store, client } = deps;
  const now = deps.now ?? (() => new Date());
  const newOperationId = deps.newOperationId ?? randomOperationId;
  const start = taskSyncOf(store.getState(), provider);
  if (!start.enabled || !isConnected(start)) return;
  if (chosenLists(start).size === 0 && !(provider === 'todoist' && start.exportProjects)) return;
  let key = settingsKey(start);
  const account = start.account!;
  const settings = () => taskSyncOf(store.getState(), provider);
  const patch = (fields: Partial<TaskSyncSettings>) => patchTaskSync(store, provider, fields);
  const check = () => {
    if (settingsKey(settings()) !== key) throw new SettingsChanged();
  };
  const persist = async () => {
    await deps.persist();
    check();
  };
  const taskOf = (id: string) => taskIndex(store.getState().tasks).get(id);
  let conflicts = 0;

  // The keyed records (links, cache, ...) hold thousands of entries: a run copies each once and
  // then writes into its own copy, while every write still gives the settings a new identity.
  const ownCopies = new WeakSet<object>();
  type Keyed = 'links' | 'cache' | 'operations' | 'retiredLinks' | 'retiredItems' | 'imported';
  const writeEntries = <K extends Keyed>(key: K, entries: Record<string, TaskSyncSettings[K][string] | undefined>) => {
    const current = settings()[key] as Record<string, unknown>;
    const target = ownCopies.has(current) ? current : { ...current };
    ownCopies.add(target);
    for (const [id, value] of Object.entries(entries)) {
      if (value === undefined) delete target[id];
      else target[id] = value;
    }
    patch({ [key]: target });
  };

  /** Runs one remote change under a recorded operation; the same change keeps its id across runs. */
  const underOperation = async <T>(key: string, signature: string, change: (operationId: string) => Promise<T>) => {
    const recorded = settings().operations[key];
    const id = recorded && recorded.signature === signature ? recorded.id : newOperationId();
    writeEntries('operations', { [key]: { id, signature } });
    await persist();
    const result = await change(id);
    check();
    writeEntries('operations', { [key]: undefined });
    return result;
  };

  try {
    reviveRetiredLinks();
    await persist();

    const before = settings();
    const unknownBefore = new Set(before.unknownIds);
    const completeRead =
      provider !== 'todoist' ||
      before.sections === undefined ||
      before.lists.some((l) => l.isInbox === undefined) ||
      // An item without its parent cannot be placed in its section.
      Object.values(before.cache).some(
        (item) =>
          !item.completed && item.deleted !== true && !unknownBefore.has(item.id) && item.parentId === undefined,
      );
    const payload: Record<string, unknown> = { account, cursor: completeRead ? null : (before.cursor ?? null) };
    if (provider === 'dida') {
      payload.knownTasks = Object.values(before.links)
        .filter((link) => link.reminderId !== '')
        .map((link) => ({ id: link.reminderId, listId: link.listId }));
    }
    const snapshot = await client.request<TaskSnapshot>(provider, 'read', payload);
    check();
    takeSnapshot(snapshot);

    if (provider === 'microsoft-todo' || provider === 'google-tasks') mapListsToProjects();
    if (provider === 'todoist') mapTodoist();
    await persist();
    if (provider === 'todoist' && settings().exportProjects) await exportProjects();

    const current = settings();
    const items = Object.values(current.cache).filter((item) => item.deleted !== true);
    const state = store.getState();
    const actions = planSync({
      provider,
      tasks: state.tasks,
      blocks: state.blocks,
      settings: current,
      items,
      importKey: (item) => importKey(provider, account, item),
      account,
    });
    if (provider === 'todoist' && current.exportProjects) {
      // Each exported project's unlinked tasks go to its own list.
      const planned = new Set(actions.flatMap((action) => (action.type === 'import' ? [] : [action.taskId])));
      for (const [projectId, listId] of Object.entries(current.exportProjectIds)) {
        const creates = planSync({
          provider,
          tasks: state.tasks,
          blocks: state.blocks,
          settings: { ...current, exportProjects: false, defaultListId: listId },
          items,
          importKey: (item) => importKey(provider, account, item),
          exportFilter: (task) => task.projectId === projectId,
          account,
        });
        for (const action of creates) {
          if (action.type !== 'sync' || action.item || planned.has(action.taskId)) continue;
          actions.push(action);
          planned.add(action.taskId);
        }
      }
    }
    for (const action of actions) {
      const before = store.getState();
      await carryOut(action);
      if (store.getState() !== before) await persist();
    }

    if (provider === 'todoist') mapTodoist();
    if (provider === 'todoist' || provider === 'dida') followRemoteParents();
    tagLinkedTasks(store, Object.keys(settings().links), SERVICE_TAGS[provider]);
    patch({ error: undefined, conflicts: settings().conflicts + conflicts, lastSyncedAt: now().toISOString() });
    await deps.persist();
  } catch (error) {
    if (error instanceof SettingsChanged) return;
    if (settingsKey(settings()) === key) {
      patch({ error: failureText(error), conflicts: settings().conflicts + conflicts });
      await deps.persist().catch(() => undefined);
    }
  }

  function reviveRetiredLinks() {
    const { links, retiredLinks, operations } = settings();
    const revived: Record<string, LinkRecord> = {};
    for (const [taskId, link] of Object.entries(retiredLinks)) {
      const task = taskOf(taskId);
      const pendingDelete = operations[taskId]?.signature.startsWith('["delete"');
      if (!task || (links[taskId] && !pendingDelete)) continue;
      revived[taskId] = {
        ...link,
        reminderId: '',
        pendingCreate: true,
        baseline: localValue(task),
        localCheckpoint: localFingerprint(task),
      };
    }
    if (Object.keys(revived).length > 0) patch({ links: { ...links, ...revived } });
  }

  function takeSnapshot(snapshot: TaskSnapshot) {
    const before = settings();
    const returned = Object.fromEntries(snapshot.items.map((item) => [item.id, item]));
    const cache = provider === 'todoist' ? { ...before.cache, ...returned } : returned;
    let unknownIds: string[];
    if (provider === 'todoist' && snapshot.full) {
      unknownIds = Object.values(before.links)
        .map((link) => link.reminderId)
        .filter((id) => id !== '' && !returned[id] && !before.cache[id]?.completed && !before.cache[id]?.deleted);
    } else {
      unknownIds = before.unknownIds.filter((id) => !returned[id]);
    }
    let lists = snapshot.lists;
    if (provider === 'todoist' && !snapshot.full) {
      const removed = new Set(snapshot.removedListIds ?? []);
      const back = new Set(snapshot.lists.map((list) => list.id));
      lists = [...before.lists.filter((list) => !back.has(list.id) && !removed.has(list.id)), ...snapshot.lists];
    }
    let sections = before.sections;
    if (provider === 'todoist') {
      if (snapshot.full || sections === undefined) sections = snapshot.sections ?? [];
      else {
        const fresh = new Map((snapshot.sections ?? []).map((section) => [section.id, section]));
        sections = [...sections.filter((section) => !fresh.has(section.id)), ...fresh.values()];
      }
    }
    patch({ cache, unknownIds, lists, sections, cursor: snapshot.cursor ?? before.cursor ?? null });
  }

  /** Each chosen writable list (not a Todoist inbox) gets a project of its own that its tasks land in. */
  function mapListsToProjects() {
    const before = settings();
    const chosen = chosenLists(before);
    const state = store.getState();
    const projects = state.projects.slice();
    const projectByList = { ...before.projectByList };
    let tasks = state.tasks;
    const formerTitles = new Map(start.lists.map((list) => [list.id, list.title]));
    for (const list of before.lists) {
      if (!chosen.has(list.id) || (provider === 'todoist' && list.isInbox)) continue;
      const id = listProjectId(provider, account, list.id);
      const index = projects.findIndex((project) => project.id === id);
      if (index < 0) {
        const project: Project = {
          id,
          name: list.title,
          color: LIST_COLOURS[provider] ?? '#2383e2',
          weeklyGoalHours: 0,
        };
        projects.push(project);
      } else if (projects[index].name !== list.title && projects[index].name === formerTitles.get(list.id)) {
        projects[index] = { ...projects[index], name: list.title };
      }
      const project = projects.find((each) => each.id === id)!;
      projectByList[list.id] = project.archived ? '' : id;
      if (project.archived) continue;
      const linkedHere = new Set(
        Object.values(before.links)
          .filter((link) => (before.cache[link.reminderId]?.listId ?? link.listId) === list.id)
          .map((link) => link.taskId),
      );
      tasks = tasks.map((task) =>
        linkedHere.has(task.id) && task.projectId === '' ? { ...task, projectId: id } : task,
      );
    }
    store.setState({ projects, tasks });
    renewCheckpoints();
    // The run's own mapping is no change of the user's: the run goes on with it.
    check();
    patch({ projectByList });
    key = settingsKey(settings());
  }

  /** Todoist lists and chosen inbox sections as projects; linked tasks follow their items. */
  function mapTodoist() {
    const before = settings();
    const state = store.getState();
    const mapping = mapTodoistProjects({
      account,
      settings: before,
      chosen: chosenLists(before),
      projects: state.projects,
      tasks: state.tasks,
      formerTitles: new Map(start.lists.map((list) => [list.id, list.title])),
    });
    if (!mapping.changed) return;
    store.setState({ projects: mapping.projects, tasks: mapping.tasks });
    // The run's own mapping is no change of the user's: the run goes on with it.
    check();
    patch({ links: mapping.links, projectByList: mapping.projectByList });
    key = settingsKey(settings());
  }

  /** Each workspace project with tasks to create gets a Todoist project of its own, chosen and mapped. */
  async function exportProjects() {
    const state = store.getState();
    for (const project of projectsToExport(state.projects, state.tasks, state.blocks, settings())) {
      if (settings().exportProjectIds[project.id] !== undefined) {
        // Its former list is gone: the project is exported again.
        const exportProjectIds = { ...settings().exportProjectIds };
        delete exportProjectIds[project.id];
        patch({ exportProjectIds });
        await persist();
      }
      let listId = exportListOf(project, settings());
      if (listId === undefined) {
        const { key: operationKey, signature } = exportOperation(project.id);
        const list = await underOperation(operationKey, signature, (operationId) =>
          client.request<RemoteList>(provider, 'create-project', {
            account,
            projectId: project.id,
            title: project.name,
            operationId,
          }),
        );
        listId = list.id;
        const lists = settings().lists;
        if (!lists.some((each) => each.id === list.id)) patch({ lists: [...lists, list] });
      }
      const now = settings();
      patch({
        selectedIds: now.selectedIds.includes(listId) ? now.selectedIds : [...now.selectedIds, listId],
        projectByList: { ...now.projectByList, [listId]: project.id },
        exportProjectIds: { ...now.exportProjectIds, [project.id]: listId },
      });
      key = settingsKey(settings());
      await persist();
    }
  }

  function renewCheckpoints() {
    const links = { ...settings().links };
    let changed = false;
    for (const link of Object.values(links)) {
      const task = taskOf(link.taskId);
      if (!task) continue;
      const fingerprint = localFingerprint(task);
      if (fingerprint !== link.localCheckpoint) {
        links[link.taskId] = { ...link, localCheckpoint: fingerprint };
        changed = true;
      }
    }
    if (changed) patch({ links });
  }

  function dropLink(taskId: string) {
    if (settings().links[taskId]) writeEntries('links', { [taskId]: undefined });
  }

  function setLink(link: LinkRecord) {
    const known = settings().links[link.taskId];
    if (known && JSON.stringify(known) === JSON.stringify(link)) return;
    writeEntries('links', { [link.taskId]: link });
  }

  async function carryOut(action: SyncAction) {
    const today = localDate(now());
    switch (action.type) {
      case 'forget':
        dropLink(action.taskId);
        return;
      case 'delete-local':
        if (removeDeletedTask(store, taskOf(action.taskId), action.fingerprint)) dropLink(action.taskId);
        return;
      case 'delete-remote': {
        if (taskOf(action.taskId)) return;
        const link = settings().links[action.taskId];
        const cached = settings().cache[action.item.id] ?? action.item;
        const pointed = { ...link, reminderId: cached.id, listId: cached.listId };
        writeEntries('links', { [action.taskId]: pointed });
        writeEntries('retiredLinks', { [action.taskId]: pointed });
        writeEntries('retiredItems', { [action.taskId]: cached });
        await underOperation(action.taskId, JSON.stringify(['delete', cached]), (operationId) =>
          client.request(provider, 'delete', {
            account,
            listId: cached.listId,
            id: cached.id,
            previous: cached,
            operationId,
          }),
        );
        const back = taskOf(action.taskId);
        if (back)
          setLink({
            ...pointed,
            reminderId: '',
            pendingCreate: true,
            baseline: localValue(back),
            localCheckpoint: localFingerprint(back),
          });
        else dropLink(action.taskId);
        writeEntries('cache', { [cached.id]: { ...cached, deleted: true } });
        return;
      }
      case 'import': {
        const { item } = action;
        const task = addImportedTask(store, {
          item,
          projectByList: settings().projectByList,
          tag: SERVICE_TAGS[provider],
          now: now(),
        });
        setLink({
          taskId: task.id,
          reminderId: item.id,
          listId: item.listId,
          baseline: itemValue(item),
          localCheckpoint: localFingerprint(task),
          openStage: STAGE_TODO,
        });
        return;
      }
      case 'sync':
        await carryOutSync(action, today);
        return;
    }
  }

  async function carryOutSync(action: Extract<SyncAction, { type: 'sync' }>, today: string) {
    const task = taskOf(action.taskId);
    if (!task || localFingerprint(task) !== action.fingerprint) return;
    const previousLink = settings().links[action.taskId];
    if (action.adoptImport) {
      writeEntries('imported', { [action.taskId]: undefined });
      adoptImportedTask(store, task);
    }
    const openStage = openStageOf(task, previousLink);
    let item = action.item;
    if (!item) {
      setLink({
        taskId: task.id,
        reminderId: '',
        listId: action.listId,
        baseline: action.value,
        localCheckpoint: action.fingerprint,
        pendingCreate: true,
        openStage,
      });
    } else if (previousLink && previousLink.reminderId !== item.id) {
      setLink({ ...previousLink, reminderId: item.id, listId: item.listId });
    }
    const cached = item ? (settings().cache[item.id] ?? item) : undefined;
    let result = action.value;
    if (!cached || !matchesRemote(provider, action.value, normalizeRemote(provider, itemValue(cached), action.value))) {
      const restore = cached ? undefined : settings().retiredItems[task.id];
      const signature = JSON.stringify(['save', cached ?? null, action.listId, action.value]);
      const saved = await underOperation(task.id, signature, (operationId) => {
        const payload: Record<string, unknown> = {
          account,
          listId: cached?.listId ?? action.listId,
          clientId: task.id,
          value: fieldsOf(action.value),
          operationId,
        };
        if (cached) {
          payload.id = cached.id;
          payload.previous = cached;
        }
        if (restore) payload.restore = restore;
        return client.request<RemoteItem>(provider, 'save', payload);
      });
      writeEntries('cache', { [saved.id]: saved });
      item = saved;
      result = normalizeRemote(provider, itemValue(saved), action.value);
    } else if (settings().operations[task.id]) {
      // A change recorded by a cut-off run that reached the service after all.
      writeEntries('operations', { [task.id]: undefined });
    }

    const applied = applyRemoteValue(store, {
      taskId: task.id,
      planned: action.planned,
      result,
      previousBaseline: previousLink?.baseline,
      today,
      openStage,
    });
    if (!applied) return;
    const { task: updated, baseline } = applied;
    const remoteId = item?.id ?? '';
    setLink({
      taskId: task.id,
      reminderId: remoteId,
      listId: item?.listId ?? action.listId,
      baseline,
      localCheckpoint: localFingerprint(updated),
      openStage: nextOpenStage(updated, openStage),
      ...(previousLink?.parentTaskId !== undefined ? { parentTaskId: previousLink.parentTaskId } : {}),
    });
    if (settings().retiredLinks[task.id]) writeEntries('retiredLinks', { [task.id]: undefined });
    if (settings().retiredItems[task.id]) writeEntries('retiredItems', { [task.id]: undefined });
    conflicts += action.conflicts;
  }

  /** Parents follow the remote items' parents where both are linked in one list and project. */
  function followRemoteParents() {
    const { links, cache } = settings();
    const taskByItem = new Map(
      Object.values(links)
        .filter((l) => l.reminderId !== '')
        .map((l) => [l.reminderId, l.taskId]),
    );
    const tasks = store.getState().tasks.slice();
    const index = new Map(tasks.map((task, i) => [task.id, i]));
    const nextLinks = { ...links };
    let changed = false;
    for (const link of Object.values(links)) {
      const item = cache[link.reminderId];
      const at = index.get(link.taskId);
      if (!item || at === undefined) continue;
      const task = tasks[at];
      const parentTaskId = item.parentId ? taskByItem.get(item.parentId) : undefined;
      if (task.parentId !== link.parentTaskId) continue; // the user placed it since
      if (parentTaskId === task.parentId) continue;
      if (parentTaskId !== undefined) {
        const parent = tasks[index.get(parentTaskId) ?? -1];
        if (!parent || parent.projectId !== task.projectId || cache[item.parentId!]?.listId !== item.listId) continue;
        let walk: Task | undefined = parent;
        const seen = new Set<string>();
        while (walk && !seen.has(walk.id)) {
          if (walk.id === task.id) break;
          seen.add(walk.id);
          walk = walk.parentId ? tasks[index.get(walk.parentId) ?? -1] : undefined;
        }
        if (walk?.id === task.id) continue;
      }
      const next = { ...task };
      if (parentTaskId === undefined) delete next.parentId;
      else next.parentId = parentTaskId;
      tasks[at] = next;
      nextLinks[link.taskId] = { ...link, parentTaskId, localCheckpoint: localFingerprint(next) };
      changed = true;
    }
    if (changed) {
      store.setState({ tasks });
      patch({ links: nextLinks });
    }
  }
}
