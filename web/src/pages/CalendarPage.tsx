import { DayBlocks } from '../workspace';

export function CalendarPage() {
  return (
    <section data-testid="page-calendar">
      <h2>Calendar</h2>
      <p>Your calendar will appear here.</p>
      <DayBlocks />
    </section>
  );
}
