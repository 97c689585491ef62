export function McpPage() {
  return (
    <section data-testid="page-mcp">
      <h2>MCP</h2>
      <p>MCP servers and clients will appear here.</p>
    </section>
  );
}
