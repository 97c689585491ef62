import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import type { UsageSummary } from './aggregate';
import { UsagePanel } from './UsagePanel';
import { createUsageService, type UsageConfig, type UsageService, type UsageStatus } from './usageService';
import { installPlugin } from '../plugins/host';
import { USAGE_PLUGIN_ID } from './usagePlugin';

afterEach(cleanup);

const H = 3_600_000;
const now = new Date(2026, 2, 4, 15).getTime(); // a Wednesday
const today = new Date(2026, 2, 4).getTime();

function fakeService(summary: (start: number) => UsageSummary) {
  const configured: UsageConfig[] = [];
  let status: UsageStatus = {
    supported: true,
    enabled: true,
    preferences: { allowed: true, paused: false, titles: false, sites: false },
    accessibility: true,
    recording: true,
    current: 'Terminal',
    scope: '0123456789abcdef',
  };
  const service: UsageService = {
    available: true,
    status: () => Promise.resolve(status),
    configure: (config) => {
      configured.push(config);
      status = { ...status, preferences: { ...status.preferences, ...config } };
      return Promise.resolve(status);
    },
    summary: (start) => Promise.resolve(summary(start)),
    timeline: () => Promise.resolve({ window: [], afk: [] }),
    clear: () => Promise.resolve(null),
  };
  return { service, configured };
}

function renderPanel(service: UsageService) {
  const workspace = createWorkspace();
  workspace.store.setState({
    plugins: installPlugin(workspace.store.getState().plugins, USAGE_PLUGIN_ID, ['storage', 'usage.track'], 'macos', 0),
  });
  render(
    <WorkspaceProvider workspace={workspace}>
      <UsagePanel locale="en" service={service} initialNow={now} />
    </WorkspaceProvider>,
  );
}

describe('the usage page', () => {
  it('shows the figures of the day; a category under 30 s counts but is not listed', async () => {
    const { service } = fakeService((start) =>
      start === today
        ? {
            rows: [
              { hour: today + 9 * H, app: 'Terminal', bundle: 'XTerm', title: '', site: '', ms: 40 * 60_000 },
              { hour: today + 9 * H, app: 'Slack', bundle: 'Slack', title: '', site: '', ms: 29_000 },
            ],
            afk: [{ hour: today + 9 * H, ms: 20 * 60_000 }],
          }
        : { rows: [], afk: [] },
    );
    renderPanel(service);
    expect((await screen.findAllByText('40 min')).length).toBeGreaterThan(0);
    expect(screen.getByText('Today so far')).toBeTruthy();
    expect(screen.getByText('Active 67% of time at the computer')).toBeTruthy();
    const categories = document.querySelector('.usage-category-list')!;
    expect(categories.textContent).toContain('Development');
    expect(categories.textContent).not.toContain('Communication');
    expect(screen.getByText('Now: Terminal')).toBeTruthy();
  });

  it('averages a week over the days begun and pauses through configure', async () => {
    const monday = new Date(2026, 2, 2).getTime();
    const { service, configured } = fakeService((start) =>
      start === monday
        ? {
            rows: [{ hour: monday + 9 * H, app: 'Terminal', bundle: 'XTerm', title: '', site: '', ms: 3 * H }],
            afk: [],
          }
        : { rows: [], afk: [] },
    );
    renderPanel(service);
    fireEvent.click(await screen.findByRole('tab', { name: 'Week' }));
    await screen.findByText('1 h daily average');
    fireEvent.click(screen.getByTitle('Click to pause recording'));
    await waitFor(() => expect(configured).toContainEqual({ enabled: true, paused: true }));
    await screen.findByText('Recording paused. Later usage will not be counted.');
  });

  it('says so outside the desktop application', () => {
    renderPanel(createUsageService(false));
    expect(screen.getByText('Usage Tracking requires the Zarp Calendar desktop app.')).toBeTruthy();
  });
});
