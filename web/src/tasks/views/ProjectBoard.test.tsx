import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Project } from '../../workspace/records';
import { createWorkspace } from '../../workspace/workspace';
import { ProjectBoard } from './ProjectBoard';
import { onChatRequest } from '../../chat/chatRequests';

afterEach(cleanup);

function project(id: string, parentId?: string): Project {
  return { id, name: `Project ${id}`, color: '#2383e2', weeklyGoalHours: 0, ...(parentId ? { parentId } : {}) };
}

function setUp() {
  const workspace = createWorkspace();
  workspace.store.setState({
    ready: true,
    board: 'project',
    projects: [project('a'), project('a1', 'a'), project('b'), project('c')],
    tasks: [
      { id: 'folder', title: 'Folder', hours: 0, projectId: 'b', status: 'unscheduled', inboxStage: '待办' },
      {
        id: 'leaf',
        title: 'Leaf',
        hours: 1,
        projectId: 'b',
        status: 'unscheduled',
        inboxStage: '待办',
        parentId: 'folder',
      },
    ],
    selectedProjectId: 'b',
  });
  render(<ProjectBoard workspace={workspace} />);
  return workspace;
}

const projectRow = (id: string) => document.querySelector<HTMLElement>(`[data-project-row="${id}"]`)!;
const layout = (workspace: ReturnType<typeof setUp>) =>
  workspace.store.getState().projects.map((p) => (p.parentId ? `${p.id}<${p.parentId}` : p.id));

function pointer(target: EventTarget, type: string, x: number, y: number) {
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y })));
}

/** Lays the project rows out 30 pixels apart (jsdom lays nothing out) and finds what lies under a point. */
function layOut() {
  const rows = [...document.querySelectorAll<HTMLElement>('[data-project-row]')];
  rows.forEach((row, index) => {
    row.getBoundingClientRect = () => new DOMRect(0, index * 30, 200, 30);
  });
  document.elementFromPoint = (_x: number, y: number) => {
    const zone = document.querySelector<HTMLElement>('[data-project-root-zone]');
    if (zone && y >= 1000) return zone;
    return (
      rows.find((row) => {
        const box = row.getBoundingClientRect();
        return y >= box.top && y < box.bottom;
      }) ?? null
    );
  };
}

describe('dragging projects in the project column', () => {
  it('drops a project inside another, which the row announces, and nests it there', () => {
    const workspace = setUp();
    layOut();
    // Rows: a (0-30), a1 (30-60), b (60-90), c (90-120).
    pointer(projectRow('c'), 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 10, 75);
    expect(within(projectRow('b')).getByText(/Put in this project|放入此项目/)).toBeTruthy();
    pointer(window, 'pointerup', 10, 75);
    expect(layout(workspace)).toEqual(['a', 'a1<a', 'b', 'c<b']);
  });

  it('drops before a nested project and takes its parent; the root zone makes a root project', () => {
    const workspace = setUp();
    layOut();
    pointer(projectRow('c'), 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 10, 32);
    pointer(window, 'pointerup', 10, 32);
    expect(layout(workspace)).toEqual(['a', 'c<a', 'a1<a', 'b']);
    layOut();
    pointer(projectRow('a1'), 'pointerdown', 10, 65);
    // The zone shows once the drag has started; the pointer then moves onto it.
    pointer(window, 'pointermove', 10, 200);
    pointer(window, 'pointermove', 10, 1000);
    expect(screen.getByText(/top level|移到最外层/).getAttribute('data-active')).toBe('true');
    pointer(window, 'pointerup', 10, 1000);
    expect(layout(workspace)).toEqual(['a', 'c<a', 'b', 'a1']);
  });

  it('a project can not be dropped on its own child, and Escape drops nothing', () => {
    const workspace = setUp();
    layOut();
    pointer(projectRow('a'), 'pointerdown', 10, 10);
    pointer(window, 'pointermove', 10, 45);
    expect(projectRow('a1').dataset.drop).toBeUndefined();
    pointer(window, 'pointerup', 10, 45);
    expect(layout(workspace)).toEqual(['a', 'a1<a', 'b', 'c']);
    layOut();
    pointer(projectRow('c'), 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 10, 5);
    fireEvent.keyDown(window, { key: 'Escape' });
    pointer(window, 'pointerup', 10, 5);
    expect(layout(workspace)).toEqual(['a', 'a1<a', 'b', 'c']);
  });

  it('a press that moves less than 4 pixels selects the project instead', () => {
    const workspace = setUp();
    layOut();
    const select = within(projectRow('c')).getByText('Project c');
    pointer(select, 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 12, 101);
    pointer(window, 'pointerup', 12, 101);
    fireEvent.click(select);
    expect(workspace.store.getState().selectedProjectId).toBe('c');
    expect(layout(workspace)).toEqual(['a', 'a1<a', 'b', 'c']);
  });
});

describe('menus of the project board', () => {
  it('a project row copies and deletes its project', () => {
    const workspace = setUp();
    fireEvent.contextMenu(projectRow('a1'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Copy|复制/ }));
    expect(workspace.store.getState().projects.map((p) => p.name)).toEqual([
      'Project a',
      'Project a1',
      'Project a1',
      'Project b',
      'Project c',
    ]);
    fireEvent.contextMenu(projectRow('b'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Delete|删除/ }));
    expect(workspace.store.getState().projects.some((p) => p.id === 'b')).toBe(false);
    expect(workspace.store.getState().tasks.every((t) => t.projectId === '')).toBe(true);
  });

  it('a folder task and a plain task have their own menus', () => {
    const workspace = setUp();
    fireEvent.contextMenu(screen.getByText('Folder'));
    expect(screen.getAllByRole('menuitem').map((i) => i.textContent)).toEqual([
      expect.stringMatching(/Edit folder|编辑文件夹/),
      expect.stringMatching(/New subtask|新建子任务/),
      expect.stringMatching(/Add to AI chat|添加到 AI 聊天/),
      expect.stringMatching(/Delete folder|删除文件夹/),
    ]);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    // "Add to AI Chat" puts the task into the chat's next message.
    const heard: unknown[] = [];
    const stop = onChatRequest((request) => heard.push(request));
    fireEvent.contextMenu(screen.getByText('Leaf'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Add to AI chat|添加到 AI 聊天/ }));
    stop();
    expect(heard).toEqual([
      { kind: 'references', references: [expect.objectContaining({ kind: 'task', id: 'leaf', title: 'Leaf' })] },
    ]);
    fireEvent.contextMenu(screen.getByText('Leaf'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Mark done|标为完成/ }));
    expect(workspace.store.getState().tasks.find((t) => t.id === 'leaf')?.status).toBe('done');
  });
});

describe('a long project tree', () => {
  function withTasks(count: number, nestFirst: boolean) {
    const workspace = createWorkspace();
    workspace.store.setState({
      ready: true,
      board: 'project',
      projects: [project('p')],
      selectedProjectId: 'p',
      tasks: Array.from({ length: count }, (_, i) => ({
        id: `t${i}`,
        title: `Task ${i}`,
        hours: 1,
        projectId: 'p',
        status: 'unscheduled',
        inboxStage: '待办',
        ...(nestFirst && i === 1 ? { parentId: 't0' } : {}),
      })),
    });
    render(<ProjectBoard workspace={workspace} />);
  }
  const drawn = () => document.querySelectorAll('[data-project-task]').length;

  it.each([
    ['60 top-level rows are all drawn', 60, false, 60],
    ['61 top-level rows draw those in view: 440 pixels of 44-pixel rows and 12 below', 61, false, 22],
    ['61 rows with one subtask are all drawn', 61, true, 61],
  ])('%s', (_name, count, nestFirst, expected) => {
    // jsdom lays nothing out: the tree's scroller gets a height for this test (clientHeight lives on Element).
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('project-tree-scroller') ? 440 : 0;
      },
    });
    try {
      withTasks(count, nestFirst);
      expect(drawn()).toBe(expected);
    } finally {
      Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
    }
  });
});

describe('dragging tasks in a project task tree', () => {
  function treeSetUp() {
    const workspace = createWorkspace();
    const base = { hours: 1, projectId: 'p', status: 'unscheduled' as const, inboxStage: '待办' };
    workspace.store.setState({
      ready: true,
      board: 'project',
      projects: [project('p')],
      selectedProjectId: 'p',
      tasks: [
        { ...base, id: 'folder', title: 'Folder' },
        { ...base, id: 'leaf', title: 'Leaf', parentId: 'folder' },
        { ...base, id: 'x', title: 'X' },
        { ...base, id: 'y', title: 'Y' },
      ],
    });
    render(<ProjectBoard workspace={workspace} />);
    // Rows 40 pixels high, drawn folder (0-40), leaf (40-80), x (80-120), y (120-160).
    const rows = [...document.querySelectorAll<HTMLElement>('[data-project-task-row]')];
    rows.forEach((row, index) => {
      row.getBoundingClientRect = () => new DOMRect(0, index * 40, 300, 40);
    });
    document.elementFromPoint = (_x: number, y: number) =>
      rows.find((row) => y >= row.getBoundingClientRect().top && y < row.getBoundingClientRect().bottom) ?? null;
    return workspace;
  }
  const taskRow = (id: string) => document.querySelector<HTMLElement>(`[data-project-task-row="${id}"]`)!;
  const order = (workspace: ReturnType<typeof treeSetUp>) =>
    workspace.store.getState().tasks.map((t) => (t.parentId ? `${t.id}<${t.parentId}` : t.id));

  it.each([
    ['the top band of a row drops before it', 'x', 11, 'before', ['x', 'folder', 'leaf<folder', 'y']],
    ['the middle drops inside, as a child', 'x', 20, 'inside', ['folder', 'x<folder', 'leaf<folder', 'y']],
    [
      'the bottom band drops after, taking the row parent',
      'x',
      69,
      'after',
      ['folder', 'leaf<folder', 'x<folder', 'y'],
    ],
    ['a task nests under a task of any depth', 'y', 60, 'inside', ['folder', 'leaf<folder', 'y<leaf', 'x']],
    ['a task moves out of its folder', 'leaf', 155, 'after', ['folder', 'x', 'y', 'leaf']],
  ])('%s', (_name, dragged, y, where, expected) => {
    const workspace = treeSetUp();
    const start = taskRow(dragged).getBoundingClientRect().top + 20;
    pointer(taskRow(dragged), 'pointerdown', 10, start);
    pointer(window, 'pointermove', 10, y);
    const under = document.elementFromPoint(10, y) as HTMLElement;
    expect(under.dataset.drop).toBe(where);
    pointer(window, 'pointerup', 10, y);
    expect(order(workspace)).toEqual(expected);
    expect(document.querySelector('[data-drop]')).toBeNull();
  });

  it('a task is never dropped on itself or inside its own subtree', () => {
    const workspace = treeSetUp();
    pointer(taskRow('folder'), 'pointerdown', 10, 20);
    for (const y of [60, 20]) {
      pointer(window, 'pointermove', 10, y);
      expect(document.querySelector('[data-drop]')).toBeNull();
    }
    pointer(window, 'pointerup', 10, 20);
    expect(order(workspace)).toEqual(['folder', 'leaf<folder', 'x', 'y']);
  });

  it('Escape and a cancelled pointer end the drag without a change', () => {
    const workspace = treeSetUp();
    pointer(taskRow('x'), 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 10, 20);
    fireEvent.keyDown(window, { key: 'Escape' });
    pointer(window, 'pointerup', 10, 20);
    pointer(taskRow('y'), 'pointerdown', 10, 140);
    pointer(window, 'pointermove', 10, 20);
    pointer(window, 'pointercancel', 10, 20);
    pointer(window, 'pointerup', 10, 20);
    expect(order(workspace)).toEqual(['folder', 'leaf<folder', 'x', 'y']);
  });

  it('a press that moves less than 5 pixels is a click that selects the row', () => {
    const workspace = treeSetUp();
    pointer(taskRow('x'), 'pointerdown', 10, 100);
    pointer(window, 'pointermove', 12, 103);
    pointer(window, 'pointerup', 12, 103);
    fireEvent.click(taskRow('x'));
    expect(order(workspace)).toEqual(['folder', 'leaf<folder', 'x', 'y']);
    expect(taskRow('x').dataset.selected).toBe('true');
  });

  it('Space selects the focused row; Escape and a press elsewhere clear the selection', () => {
    treeSetUp();
    const selected = () =>
      [...document.querySelectorAll<HTMLElement>('[data-project-task-row][data-selected="true"]')].map(
        (r) => r.textContent,
      );
    fireEvent.keyDown(taskRow('y'), { key: ' ' });
    expect(selected()).toEqual([expect.stringContaining('Y')]);
    fireEvent.keyDown(taskRow('y'), { key: 'Escape' });
    expect(selected()).toEqual([]);
    fireEvent.click(taskRow('x'));
    expect(selected()).toEqual([expect.stringContaining('X')]);
    pointer(screen.getByTestId('project-page'), 'pointerdown', 500, 500);
    expect(selected()).toEqual([]);
  });
});
