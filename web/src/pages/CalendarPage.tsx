import { CalendarView } from '../calendar/CalendarView';
import { DayBlocks } from '../workspace';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';

export function CalendarPage() {
  const workspace = useOptionalWorkspace();
  return (
    <section data-testid="page-calendar" className="calendar-page">
      {workspace && <CalendarView workspace={workspace} />}
      <DayBlocks />
    </section>
  );
}
