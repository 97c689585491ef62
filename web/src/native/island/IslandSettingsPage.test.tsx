import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../../ipc/testing/fakeShell';
import { createWorkspace, WorkspaceProvider } from '../../workspace';
import { CLIPBOARD_PLUGIN_ID, SCREEN_CAT_PLUGIN_ID } from '../../plugins/builtin/simple';
import { isPluginActive } from '../../plugins/host';
import { IslandSection, changedPatch } from './IslandSection';
import { hotKeyLabel, recordKey, MOD_COMMAND, MOD_CONTROL, MOD_OPTION, MOD_SHIFT } from './hotKey';

// The island's side of `island_preferences` as the page meets it: it holds the
// preferences, applies a patch or refuses it, and answers the whole object.
function islandPreferences(
  shell: FakeShell,
  options: { takenKeys?: string[]; refuse?: (patch: object) => boolean } = {},
) {
  const state: Record<string, unknown> = {
    available: true,
    enabled: true,
    globalKey: true,
    globalKeyCode: 49,
    globalKeyModifiers: MOD_OPTION,
    sound: true,
    tone: 'pixel',
    volume: 60,
    startupMusic: true,
    agentHooks: true,
    agentSources: ['claude', 'codex'],
    agentAlertInFront: true,
    agentUsage: true,
    agentUsageMeters: 'always',
    agentKeepAwake: true,
    awakeBatteryFloor: 10,
    awakeLid: true,
    awakeDisplay: true,
    persona: 'quillon',
  };
  const requests: Record<string, unknown>[] = [];
  shell.handle('island_preferences', (args) => {
    requests.push(args);
    const patch = args.preferences as Record<string, unknown> | undefined;
    if (patch && options.refuse?.(patch)) return { reject: 'The island refused these preferences.' };
    if (patch) Object.assign(state, patch);
    if (typeof args.agentHooks === 'boolean') {
      state.agentHooks = args.agentHooks;
      if (args.agentHooks) state.agentSources = ['claude', 'codex'];
      else delete state.agentSources;
    }
    const key = `${String(state.globalKeyCode)}:${String(state.globalKeyModifiers)}`;
    if (options.takenKeys?.includes(key)) state.globalKeyTaken = true;
    else delete state.globalKeyTaken;
    return { resolve: { ...state } };
  });
  return { state, requests };
}

const checkbox = (testId: string) => screen.getByTestId<HTMLInputElement>(testId);

describe('the island settings page', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => {
    cleanup();
    shell.uninstall();
  });

  it('shows every preference of the island and sends only what changed', async () => {
    const island = islandPreferences(shell);
    render(<IslandSection locale="en" />);
    await waitFor(() => expect(checkbox('island-sound').checked).toBe(true));
    expect(screen.getByTestId('island-hot-key').textContent).toBe('Alt+Space');
    expect(screen.getByTestId<HTMLSelectElement>('island-tone').value).toBe('pixel');
    expect(screen.getByTestId<HTMLInputElement>('island-volume').value).toBe('60');
    expect(screen.getByTestId<HTMLSelectElement>('island-awakeBatteryFloor').value).toBe('10');
    expect(screen.getByTestId<HTMLSelectElement>('island-persona').value).toBe('quillon');
    expect(screen.getByText('Connected: claude, codex')).toBeTruthy();
    for (const id of ['startupMusic', 'agentAlertInFront', 'agentUsage', 'agentKeepAwake', 'awakeLid', 'awakeDisplay'])
      expect(checkbox(`island-${id}`).checked).toBe(true);

    const cases: [string, () => void, Record<string, unknown>][] = [
      ['sound off', () => fireEvent.click(checkbox('island-sound')), { sound: false }],
      [
        'soft tone',
        () => fireEvent.change(screen.getByTestId('island-tone'), { target: { value: 'soft' } }),
        { tone: 'soft' },
      ],
      [
        'no battery floor',
        () => fireEvent.change(screen.getByTestId('island-awakeBatteryFloor'), { target: { value: '0' } }),
        { awakeBatteryFloor: 0 },
      ],
      ['lid off', () => fireEvent.click(checkbox('island-awakeLid')), { awakeLid: false }],
      ['display off', () => fireEvent.click(checkbox('island-awakeDisplay')), { awakeDisplay: false }],
      [
        'friend persona',
        () => fireEvent.change(screen.getByTestId('island-persona'), { target: { value: 'friend' } }),
        { persona: 'friend' },
      ],
      [
        'meters on the cat tab',
        () => fireEvent.change(screen.getByTestId('island-agentUsageMeters'), { target: { value: 'cat' } }),
        { agentUsageMeters: 'cat' },
      ],
      ['alerts behind', () => fireEvent.click(checkbox('island-agentAlertInFront')), { agentAlertInFront: false }],
      ['no startup music', () => fireEvent.click(checkbox('island-startupMusic')), { startupMusic: false }],
    ];
    for (const [name, act_, patch] of cases) {
      const before = island.requests.length;
      act_();
      await waitFor(() => expect(island.requests.length, name).toBe(before + 1));
      expect(island.requests[before], name).toEqual({ preferences: patch });
    }
    // Choosing the value already shown sends nothing.
    const before = island.requests.length;
    fireEvent.change(screen.getByTestId('island-tone'), { target: { value: 'soft' } });
    expect(island.requests.length).toBe(before);
    expect(changedPatch({ tone: 'soft', volume: 3 }, { tone: 'soft', volume: 4 })).toEqual({ volume: 4 });
    expect(changedPatch({ tone: 'soft' }, { tone: 'soft' })).toBeNull();
  });

  it('sends the volume once it is let go, and plays a sample', async () => {
    const island = islandPreferences(shell);
    render(<IslandSection locale="en" />);
    const slider = await screen.findByTestId<HTMLInputElement>('island-volume');
    await waitFor(() => expect(slider.value).toBe('60'));
    const before = island.requests.length;
    fireEvent.change(slider, { target: { value: '30' } });
    fireEvent.change(slider, { target: { value: '25' } });
    expect(island.requests.length).toBe(before);
    fireEvent.pointerUp(slider);
    await waitFor(() => expect(island.requests[before]).toEqual({ preferences: { volume: 25 } }));
    fireEvent.click(screen.getByTestId('island-preview-sound'));
    await waitFor(() => expect(island.requests.at(-1)).toEqual({ previewSound: true }));
  });

  it('records a new hot key and tells when another program holds it', async () => {
    const taken = `${40}:${MOD_CONTROL | MOD_OPTION}`;
    const island = islandPreferences(shell, { takenKeys: [taken] });
    render(<IslandSection locale="en" />);
    await waitFor(() => expect(screen.getByTestId('island-hot-key').textContent).toBe('Alt+Space'));
    const recorder = screen.getByTestId('island-hot-key-record');
    fireEvent.click(recorder);
    expect(recorder.textContent).toBe('Press the new keys… (Esc cancels)');
    // Modifiers alone wait; a plain letter asks for a modifier.
    fireEvent.keyDown(recorder, { code: 'ControlLeft', ctrlKey: true });
    fireEvent.keyDown(recorder, { code: 'KeyK' });
    expect(screen.getByText('Add Ctrl, Alt or Super to the key')).toBeTruthy();
    fireEvent.keyDown(recorder, { code: 'KeyK', ctrlKey: true, altKey: true });
    await waitFor(() =>
      expect(island.requests.at(-1)).toEqual({
        preferences: { globalKeyCode: 40, globalKeyModifiers: MOD_CONTROL | MOD_OPTION },
      }),
    );
    expect(screen.getByTestId('island-hot-key').textContent).toBe('Ctrl+Alt+K');
    expect((await screen.findByTestId('island-hot-key-taken')).textContent).toBe(
      'Ctrl+Alt+K is taken by another program. Choose another key.',
    );
    // A free key clears the line; Escape ends a recording without a change.
    fireEvent.click(recorder);
    fireEvent.keyDown(recorder, { code: 'KeyJ', metaKey: true, shiftKey: true });
    await waitFor(() => expect(screen.queryByTestId('island-hot-key-taken')).toBeNull());
    expect(screen.getByTestId('island-hot-key').textContent).toBe('Shift+Super+J');
    const count = island.requests.length;
    fireEvent.click(recorder);
    fireEvent.keyDown(recorder, { code: 'Escape' });
    expect(recorder.textContent).toBe('Change');
    expect(island.requests.length).toBe(count);
  });

  it('switches the agent hooks through their own request', async () => {
    const island = islandPreferences(shell);
    render(<IslandSection locale="zh" />);
    await waitFor(() => expect(checkbox('island-agentHooks').checked).toBe(true));
    expect(screen.getByText('已接入：claude, codex')).toBeTruthy();
    fireEvent.click(checkbox('island-agentHooks'));
    await waitFor(() => expect(island.requests.at(-1)).toEqual({ agentHooks: false }));
    await waitFor(() => expect(screen.queryByText('已接入：claude, codex')).toBeNull());
    expect(checkbox('island-agentHooks').checked).toBe(false);
  });

  it('follows the changes the island reports while it is open', async () => {
    islandPreferences(shell);
    render(<IslandSection locale="en" />);
    await waitFor(() => expect(checkbox('island-sound').checked).toBe(true));
    await waitFor(() =>
      expect([...shell.registrations.values()].some((r) => r.event === 'island-preferences')).toBe(true),
    );
    act(() =>
      shell.emit('island-preferences', {
        available: true,
        enabled: true,
        sound: false,
        tone: 'vibe',
        globalKeyCode: 3,
        globalKeyModifiers: MOD_COMMAND,
        globalKeyTaken: true,
        persona: 'psych',
      }),
    );
    expect(checkbox('island-sound').checked).toBe(false);
    expect(screen.getByTestId<HTMLSelectElement>('island-tone').value).toBe('vibe');
    expect(screen.getByTestId<HTMLSelectElement>('island-persona').value).toBe('psych');
    expect(screen.getByTestId('island-hot-key-taken').textContent).toBe(
      'Super+F is taken by another program. Choose another key.',
    );
  });

  it('shows a refusal and then what the island holds', async () => {
    const island = islandPreferences(shell, { refuse: (patch) => 'tone' in patch });
    render(<IslandSection locale="en" />);
    await waitFor(() => expect(screen.getByTestId<HTMLSelectElement>('island-tone').value).toBe('pixel'));
    fireEvent.change(screen.getByTestId('island-tone'), { target: { value: 'vibe' } });
    expect(screen.getByTestId<HTMLSelectElement>('island-tone').value).toBe('vibe');
    expect((await screen.findByTestId('island-settings-failure')).textContent).toContain('refused');
    await waitFor(() => expect(screen.getByTestId<HTMLSelectElement>('island-tone').value).toBe('pixel'));
    expect(island.requests.at(-1)).toEqual({});
  });

  it('switches the clipboard history and the float box as the workspace plugins', async () => {
    islandPreferences(shell);
    const workspace = createWorkspace();
    render(
      <WorkspaceProvider workspace={workspace}>
        <IslandSection locale="en" />
      </WorkspaceProvider>,
    );
    for (const [testId, pluginId] of [
      ['island-clipboard-history', CLIPBOARD_PLUGIN_ID],
      ['island-float-box', SCREEN_CAT_PLUGIN_ID],
    ] as const) {
      const box = checkbox(testId);
      const was = isPluginActive(workspace.store.getState().plugins, pluginId);
      expect(box.checked).toBe(was);
      fireEvent.click(box);
      expect(isPluginActive(workspace.store.getState().plugins, pluginId)).toBe(!was);
      expect(checkbox(testId).checked).toBe(!was);
      fireEvent.click(checkbox(testId));
      expect(isPluginActive(workspace.store.getState().plugins, pluginId)).toBe(was);
    }
  });
});

describe('the hot key recorder', () => {
  it.each([
    [{ code: 'Space', altKey: true }, { kind: 'key', key: { code: 49, modifiers: MOD_OPTION } }, 'Alt+Space'],
    [
      { code: 'KeyA', ctrlKey: true, shiftKey: true },
      { kind: 'key', key: { code: 0, modifiers: MOD_CONTROL | MOD_SHIFT } },
      'Ctrl+Shift+A',
    ],
    [{ code: 'Digit5', metaKey: true }, { kind: 'key', key: { code: 23, modifiers: MOD_COMMAND } }, 'Super+5'],
    [{ code: 'F12', ctrlKey: true }, { kind: 'key', key: { code: 111, modifiers: MOD_CONTROL } }, 'Ctrl+F12'],
    [{ code: 'Slash', altKey: true }, { kind: 'key', key: { code: 44, modifiers: MOD_OPTION } }, 'Alt+/'],
    [{ code: 'Escape', ctrlKey: true }, { kind: 'key', key: { code: 53, modifiers: MOD_CONTROL } }, 'Ctrl+Escape'],
    [{ code: 'Escape' }, { kind: 'cancel' }, null],
    [{ code: 'ShiftLeft', shiftKey: true }, { kind: 'waiting' }, null],
    [{ code: 'KeyQ', shiftKey: true }, { kind: 'needsModifier' }, null],
    [{ code: 'NumpadEnter', ctrlKey: true }, { kind: 'unknown' }, null],
  ])('%j', (press, want, label) => {
    const event = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...press };
    const got = recordKey(event);
    expect(got).toEqual(want);
    if (label && got.kind === 'key') expect(hotKeyLabel(got.key)).toBe(label);
  });
});
