// The calendar page rendered for tests as the app shows it: its router, its
// workspace, and a stand-in projects page for the links that lead there.
import { render } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { beforeAll } from 'vitest';
import { routerFuture } from '../shell/routes';
import type { Workspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { CalendarView } from './CalendarView';
import { fetchCalendarParts } from './onDemand';

// The app fetches the editor, the dialogs and the month view once the calendar
// has painted; the files that render the calendar through here start with them
// loaded, as a user's first action after the start finds them.
beforeAll(() => fetchCalendarParts());

export function renderCalendarView(workspace: Workspace) {
  return render(
    <MemoryRouter future={routerFuture}>
      <WorkspaceProvider workspace={workspace}>
        <Routes>
          <Route path="/" element={<CalendarView workspace={workspace} />} />
          <Route path="/projects" element={<p data-testid="projects-page" />} />
        </Routes>
      </WorkspaceProvider>
    </MemoryRouter>,
  );
}
