import { Suspense, useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { NativeBridges } from '../native/NativeBridges';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { NavLink, Outlet, useNavigate } from 'react-router-dom';
import { UpdateSurfaces } from '../update/UpdateSurfaces';
import { updateScheduler, updateService, updateStore } from '../update';
import { currentLocale } from './i18n';
import { settingsText } from '../settings/texts';
import { shellText } from './texts';
import { calendarControllerOf } from '../calendar/controller';
import { setDailyNoteOpener } from '../calendar/dailyNoteOpener';
import { calendarOnboardingArea } from '../calendar/onboarding';
import { setOnboardingArea } from './onboardingGuide';
import { handleMenuCommand } from './menuBridge';
import { revealCard } from '../calendar/useCalendarKeys';
import { PRODUCT_NAME } from './productName';
import { stopLater } from './stopLater';
import { useAppVersion } from './useAppVersion';
import { windowService } from './windowService';
import { workspaceWork } from './workspaceWork';
import { setChatPanelOpener } from '../chat/chatRequests';
import { chatText } from '../chat/texts';
import type { Workspace } from '../workspace/workspace';
import { OPEN_PLUGIN_EVENT, pluginPageComponent } from '../plugins/api';
import { useLocalPlugins } from '../plugins/market/useLocalPlugins';
import { pluginNavEntries, type PluginNavEntry } from './pluginNav';
import { localPluginService } from '../plugins/localService';
import { PomodoroHeader } from '../plugins/pomodoro/PomodoroHeader';
import { invoke, isDesktopShell, listen } from '../ipc';
import { followTimeline } from '../focusPages/timelinePlugin';
import { hasPluginPage, pluginPageTitle, type PageContext } from './PluginPage';
import { afterFirstPaint, startAfterFirstPaint } from './firstPaint';
import { lazyNamed } from './lazyNamed';

// The chat panel (with its Markdown renderer), the task panel and the settings
// dialog open on demand: they are chunks of their own, fetched once the
// calendar has painted, so that the first view evaluates and renders without them.
const ChatPanel = lazyNamed(() => import('../chat/ChatPanel'), 'ChatPanel');
const TaskSidePanel = lazyNamed(() => import('../tasks/views/TaskSidePanel'), 'TaskSidePanel');
const SettingsDialog = lazyNamed(() => import('../settings/SettingsDialog'), 'SettingsDialog');
// The permission guide opens on a first run some time after the first paint, or when asked.
const PermissionGuideHost = lazyNamed(() => import('../permissions/PermissionGuideHost'), 'PermissionGuideHost');

/** The main window's frame around the calendar, projects and MCP pages. */
export function WorkspaceLayout() {
  const version = useAppVersion();
  const navigate = useNavigate();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsSection, setSettingsSection] = useState<string | undefined>();
  const [taskPanelOpen, setTaskPanelOpen] = useState(false);
  const locale = currentLocale();
  const workspace = useOptionalWorkspace();
  const [chatOpen, setChatOpen] = useChatOpen(workspace);
  const painted = usePainted();
  const openSettingsAt = (page?: string) => {
    setSettingsSection(page);
    setSettingsOpen(true);
  };

  useEffect(() => {
    setChatPanelOpener(() => {
      setTaskPanelOpen(false);
      setChatOpen(true);
    });
    return () => setChatPanelOpener(undefined);
  }, [setChatOpen]);

  useEffect(() => updateScheduler.use(), []);

  useEffect(
    () =>
      afterFirstPaint(() => {
        void ChatPanel.fetch();
        void TaskSidePanel.fetch();
        void SettingsDialog.fetch();
      }),
    [],
  );

  // The work recording flow runs while the window shows a loaded workspace;
  // its sign-in buttons open the account settings. Nothing of it shows before
  // a recording starts, so it comes after the first paint.
  useEffect(
    () =>
      workspace
        ? startAfterFirstPaint(
            () => import('../recording/workRecording'),
            ({ setAccountSettingsOpener, watchWorkRecording }) => {
              setAccountSettingsOpener(() => {
                setSettingsSection('account');
                setSettingsOpen(true);
              });
              return watchWorkRecording(workspace);
            },
          )
        : undefined,
    [workspace],
  );

  useEffect(() => {
    const service = windowService();
    const stopExit = stopLater(service.onExitRequested(() => workspaceWork().flush()));
    const stopMenu = stopLater(
      service.onMenuCommand((command) =>
        handleMenuCommand(command, {
          navigate: (to) => (typeof to === 'number' ? navigate(to) : navigate(to)),
          openSettings: (page) => {
            setSettingsSection(page);
            setSettingsOpen(true);
          },
          setBoard: (board) => workspace?.store.setState({ board }),
          calendarToday: () => workspace && calendarControllerOf(workspace.store).navigation.today(),
          calendarNewEvent: () => {
            if (!workspace || window.location.pathname !== '/') return;
            revealCard(calendarControllerOf(workspace.store).blocks.newEvent());
          },
        }),
      ),
    );
    return () => {
      stopExit();
      stopMenu();
    };
  }, [navigate, workspace]);

  // Packaged plugins, the built-in plugins' native services (the usage tracker records only while its plugin is
  // granted) and timers that fall due; started once the first view has painted.
  useEffect(() => {
    if (!workspace) return undefined;
    const desktop = isDesktopShell();
    return startAfterFirstPaint(
      () => import('../plugins/desktopWiring'),
      ({ defaultNativeServices, startPluginWiring }) =>
        startPluginWiring({
          workspace,
          desktop,
          local: localPluginService(),
          services: defaultNativeServices(desktop),
          invoke: (command, args) => invoke<unknown>(command, args ?? {}),
          listen: (event, handler) => listen<unknown>(event, handler),
          storage: localStorage,
          locale: currentLocale,
        }),
    );
  }, [workspace]);
  // Status changes of tasks and check boxes go to the timeline plugin.
  useEffect(() => (workspace ? followTimeline(workspace.store) : undefined), [workspace]);
  const pluginNav = usePluginNav(workspace);

  // "Open" on a plugin shows its page and closes the side panels.
  useEffect(() => {
    const onOpen = (event: Event) => {
      const plugins = workspace?.store.getState().plugins;
      const component = plugins ? pluginPageComponent(plugins, String((event as CustomEvent).detail)) : null;
      if (!component || !hasPluginPage(component)) return;
      setTaskPanelOpen(false);
      setChatOpen(false);
      navigate(`/plugin/${component}`);
    };
    window.addEventListener(OPEN_PLUGIN_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_PLUGIN_EVENT, onOpen);
  }, [navigate, workspace, setChatOpen]);

  // Links between notes are indexed for as long as the window shows the workspace (from the first paint on:
  // the calendar does not show them).
  useEffect(
    () =>
      workspace
        ? startAfterFirstPaint(
            () => import('../notes/noteActions'),
            ({ watchLinkIndex }) => watchLinkIndex(workspace.store),
          )
        : undefined,
    [workspace],
  );

  // The calendar's day buttons and a task's note link open that day in the notes area.
  useEffect(() => setDailyNoteOpener((date) => navigate(`/notes?day=${encodeURIComponent(date)}`)), [navigate]);

  // Requests from outside agents (with the tools that answer them) are a chunk of their own, followed once the window has painted.
  useEffect(
    () =>
      startAfterFirstPaint(
        () => import('./agentRequestEvents'),
        ({ followAgentRequests }) =>
          followAgentRequests({ navigate: (to) => navigate(to), store: workspace?.store, revealBlock: revealCard }),
      ),
    [navigate, workspace],
  );

  useEffect(() => {
    // The guide's calendar Connect buttons run the calendar's own connection flows.
    if (workspace)
      setOnboardingArea(
        'calendar',
        calendarOnboardingArea(calendarControllerOf(workspace.store), () => navigate('/')),
      );
  }, [workspace, navigate]);

  return (
    <div id="app-root" className="workspace" data-task-panel={taskPanelOpen} data-chat-panel={chatOpen}>
      <header className="workspace-header" data-zarp-drag-region>
        <h1 className="product-name">{PRODUCT_NAME}</h1>
        <span className="app-version" data-testid="app-version">
          {version}
        </span>
        <nav className="workspace-nav">
          <NavLink to="/" end>
            {shellText('nav_calendar', locale)}
          </NavLink>
          <NavLink to="/projects">{shellText('nav_projects', locale)}</NavLink>
          <NavLink to="/notes">{shellText('nav_notes', locale)}</NavLink>
          <NavLink to="/mcp">{shellText('nav_mcp', locale)}</NavLink>
          <NavLink to="/market">{shellText('nav_market', locale)}</NavLink>
          {pluginNav.map((entry) =>
            entry.kind === 'page' ? (
              <NavLink key={entry.to} to={entry.to}>
                {pluginPageTitle(entry.component, locale)}
              </NavLink>
            ) : (
              <button
                key={`local:${entry.id}`}
                type="button"
                className="workspace-nav-plugin"
                data-local-plugin={entry.id}
                aria-current={entry.active ? 'true' : undefined}
                onClick={() => {
                  // The market shows the selected plugin's card; a failed open is kept by the service.
                  localPluginService()
                    .open(entry.id)
                    .catch(() => undefined);
                  navigate('/market');
                }}
              >
                {entry.label}
              </button>
            ),
          )}
          <NavLink to="/plugin/nanocycle">{pluginPageTitle('nanocycle', locale)}</NavLink>
        </nav>
        {workspace && <PomodoroHeader workspace={workspace} locale={locale} />}
        <button
          type="button"
          data-testid="task-panel-toggle"
          aria-pressed={taskPanelOpen}
          onClick={() => {
            setTaskPanelOpen(!taskPanelOpen);
            setChatOpen(false);
          }}
        >
          {shellText('nav_tasks', locale)}
        </button>
        {workspace && (
          <button
            type="button"
            data-testid="chat-panel-toggle"
            aria-pressed={chatOpen}
            onClick={() => {
              setChatOpen(!chatOpen);
              setTaskPanelOpen(false);
            }}
          >
            {chatText('panel_toggle', locale)}
          </button>
        )}
        <button type="button" className="settings-button" onClick={() => setSettingsOpen(true)}>
          {settingsText('settings_title', locale)}
        </button>
      </header>
      <main className="workspace-page">
        <Outlet context={{ openSettings: openSettingsAt } satisfies PageContext} />
      </main>
      {taskPanelOpen && workspace && (
        <Suspense fallback={null}>
          <TaskSidePanel workspace={workspace} onClose={() => setTaskPanelOpen(false)} />
        </Suspense>
      )}
      {chatOpen && workspace && (
        <Suspense fallback={null}>
          <ChatPanel
            workspace={workspace}
            locale={locale}
            onClose={() => setChatOpen(false)}
            openSettings={openSettingsAt}
          />
        </Suspense>
      )}
      <NativeBridges
        navigate={navigate}
        openSettings={(page) => {
          setSettingsSection(page);
          setSettingsOpen(true);
        }}
      />
      <UpdateSurfaces store={updateStore} available={updateService.available} locale={locale} />
      {painted && (
        <Suspense fallback={null}>
          <PermissionGuideHost />
        </Suspense>
      )}
      {settingsOpen && (
        <Suspense fallback={null}>
          <SettingsDialog locale={locale} initialSection={settingsSection} onClose={() => setSettingsOpen(false)} />
        </Suspense>
      )}
    </div>
  );
}

/** The navigation's plugin entries: the enabled plugins' pages, then the installed plugins the core runs. */
function usePluginNav(workspace: Workspace | null): PluginNavEntry[] {
  const store = workspace?.store;
  const subscribe = useCallback((listener: () => void) => store?.subscribe(listener) ?? (() => {}), [store]);
  const plugins = useSyncExternalStore(subscribe, () => store?.getState().plugins);
  const { navigation } = useLocalPlugins(localPluginService());
  return useMemo(() => pluginNavEntries(plugins, navigation, hasPluginPage), [plugins, navigation]);
}

/** Whether the page has painted its first content (see afterFirstPaint). */
function usePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => afterFirstPaint(() => setPainted(true)), []);
  return painted;
}

/** Whether the chat panel is open: the workspace keeps it (`aiOpen`), so it opens again where it was. */
function useChatOpen(workspace: Workspace | null): [boolean, (open: boolean) => void] {
  const store = workspace?.store;
  const subscribe = useCallback((listener: () => void) => store?.subscribe(listener) ?? (() => {}), [store]);
  const open = useSyncExternalStore(subscribe, () => store?.getState().aiOpen === true);
  const set = useCallback((next: boolean) => store?.setState({ aiOpen: next }), [store]);
  return [open, set];
}
