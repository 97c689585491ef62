export function ProjectsPage() {
  return (
    <section data-testid="page-projects">
      <h2>Projects</h2>
      <p>Projects will appear here.</p>
    </section>
  );
}
