import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FILE_GRAPH_PLUGIN_ID } from '../../plugins/builtin/simple';
import { setPluginEnabled } from '../../plugins/host';
import { createWorkspace } from '../../workspace/workspace';
import { WorkspaceProvider } from '../../workspace/WorkspaceProvider';
import { relinkAll } from '../noteActions';
import { FileRelationsPage } from './FileRelationsPage';

afterEach(cleanup);

/** Plan links Ideas; the canvas Board shows Ideas and the task Ship; Ship holds Test; Lonely relates to nothing. */
function workspaceWithRelations() {
  const workspace = createWorkspace();
  const { store } = workspace;
  store.setState({
    notes: [
      { id: 'plan', title: 'Plan', body: 'see [[Ideas]]' },
      { id: 'ideas', title: 'Ideas', body: '' },
      { id: 'lonely', title: 'Lonely', body: '' },
      { id: 'board', title: 'Board', body: '[[Ideas]] [[Ship]]', kind: 'canvas' },
    ],
    tasks: [
      { id: 'ship', projectId: '', title: 'Ship', hours: 1, status: 'unscheduled' },
      { id: 'test', projectId: '', title: 'Test', hours: 1, status: 'unscheduled', parentId: 'ship' },
    ],
  });
  store.setState(relinkAll(store.getState()));
  return workspace;
}

function renderPage(workspace: ReturnType<typeof createWorkspace>) {
  const onOpen = vi.fn();
  const onMarket = vi.fn();
  render(
    <WorkspaceProvider workspace={workspace}>
      <FileRelationsPage onOpen={onOpen} onMarket={onMarket} locale="en" />
    </WorkspaceProvider>,
  );
  return { onOpen, onMarket };
}

const drawnNodes = () => [...document.querySelectorAll('[data-node]')].map((n) => n.getAttribute('data-node')).sort();
const drawnEdges = () =>
  [...document.querySelectorAll('[data-edge]')].map((e) => `${e.getAttribute('data-edge')}:${e.classList[1]}`).sort();

describe('the file relations page', () => {
  it('draws every relation, laid out inside the view, and opens what is clicked', () => {
    const { onOpen } = renderPage(workspaceWithRelations());
    expect(drawnNodes()).toEqual(['note:board', 'note:ideas', 'note:lonely', 'note:plan', 'task:ship', 'task:test']);
    expect(drawnEdges()).toEqual([
      'note:board>note:ideas:relation-edge-embed',
      'note:board>task:ship:relation-edge-embed',
      'note:plan>note:ideas:relation-edge-link',
      'task:ship>task:test:relation-edge-parent',
    ]);
    // The layout spreads the nodes over the view rather than piling them up.
    const centres = [...document.querySelectorAll('[data-node] circle')].map(
      (c) => `${c.getAttribute('cx')},${c.getAttribute('cy')}`,
    );
    expect(new Set(centres).size).toBe(centres.length);
    for (const c of centres) {
      const [x, y] = c.split(',').map(Number);
      expect(x).toBeGreaterThanOrEqual(0);
      expect(x).toBeLessThanOrEqual(960);
      expect(y).toBeGreaterThanOrEqual(0);
      expect(y).toBeLessThanOrEqual(620);
    }
    fireEvent.click(document.querySelector('[data-node="note:plan"]')!);
    expect(onOpen).toHaveBeenLastCalledWith('/notes?note=plan');
    fireEvent.click(document.querySelector('[data-node="task:test"]')!);
    expect(onOpen).toHaveBeenLastCalledWith('/projects');
  });

  it('shows only the picked page and its neighbours in the current-page view', () => {
    renderPage(workspaceWithRelations());
    fireEvent.click(screen.getByText('Current page'));
    fireEvent.change(screen.getByLabelText('Page'), { target: { value: 'note:ideas' } });
    expect(drawnNodes()).toEqual(['note:board', 'note:ideas', 'note:plan']);
    const centre = document.querySelector('.relation-node-centre');
    expect(centre?.getAttribute('data-node')).toBe('note:ideas');
    // The picked page sits in the middle of the view with its neighbours around it.
    const circle = centre!.querySelector('circle')!;
    expect(Math.abs(Number(circle.getAttribute('cx')) - 480)).toBeLessThan(160);
    expect(Math.abs(Number(circle.getAttribute('cy')) - 310)).toBeLessThan(110);
    fireEvent.change(screen.getByLabelText('Page'), { target: { value: 'note:lonely' } });
    expect(drawnNodes()).toEqual(['note:lonely']);
    fireEvent.click(screen.getByText('Everything'));
    expect(drawnNodes()).toHaveLength(6);
  });

  it('says the plugin is off while it is disabled, and points to the market', () => {
    const workspace = workspaceWithRelations();
    const { store } = workspace;
    store.setState({ plugins: setPluginEnabled(store.getState().plugins, FILE_GRAPH_PLUGIN_ID, false, 0) });
    const { onMarket } = renderPage(workspace);
    expect(screen.getByText('The file relations plugin is disabled. Enable it in the plugin market.')).toBeTruthy();
    expect(document.querySelector('[data-node]')).toBeNull();
    fireEvent.click(screen.getByText('Plugin Market'));
    expect(onMarket).toHaveBeenCalled();
  });
});
