/** The tray panel's window. */
export function TrayPage() {
  return (
    <section className="window-page" data-testid="page-tray">
      <h1>Today</h1>
      <p>Upcoming events and tasks will appear here.</p>
    </section>
  );
}
