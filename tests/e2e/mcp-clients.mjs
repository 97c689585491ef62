// What the end-to-end suite of outside MCP clients and the IPC benchmark
// share: a connection made as the user makes it on "/mcp", and the MCP SDK's
// own client started on that connection's launcher.
import { createRequire } from 'node:module';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// The agent programs and the MCP SDK, pinned in the test-only npm folder.
export const peers = resolve(here, '../agents');
export const peerBin = join(peers, 'node_modules/.bin');
const require = createRequire(join(peers, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

export const byTestId = (app, id) => app.By.css(`[data-testid="${id}"]`);

/**
 * Opens "/mcp" from the navigation, fills the new-connection form (the
 * checked `scopes` are ticked on top of the form's defaults, `resources`
 * fills the fields by kind) and submits it. Gives the snippet's server name
 * and entry, and the connection's identifier (its file's name).
 */
export async function createConnectionOnPage(app, { name, scopes = [], resources = {} }) {
  const { driver, By, until } = app;
  await driver.findElement(By.css('a[href="/mcp"]')).click();
  const form = await driver.wait(until.elementLocated(byTestId(app, 'mcp-new-connection')), 20000);
  const nameField = await form.findElement(By.css('label > input:not([type="checkbox"])'));
  // The form, just shown, may still put its default name back after the
  // field was cleared, and the keys then extend it: typed again until the
  // field holds the name and keeps it.
  await app.waitFor(
    async () => {
      await nameField.clear();
      await nameField.sendKeys(name);
      await new Promise((resolve) => setTimeout(resolve, 200));
      return (await nameField.getAttribute('value')) === name;
    },
    { what: `the connection's name "${name}" in the form` },
  );
  for (const scope of scopes) {
    const box = await form.findElement(By.xpath(`.//label[normalize-space()="${scope}"]/input`));
    if (!(await box.isSelected())) await box.click();
  }
  for (const [kind, value] of Object.entries(resources)) {
    const field = await form.findElement(By.css(`input[name="resource-${kind}"]`));
    await field.clear();
    await field.sendKeys(value);
  }
  const snippet = By.css('[data-testid="mcp-snippet"] pre');
  const shown = async () => {
    const found = await driver.findElements(snippet);
    return found.length > 0 && (await found[0].getText());
  };
  const before = await shown(); // an earlier connection's snippet, which the new one replaces
  await form.findElement(By.css('button[type="submit"]')).click();
  const text = await app.waitFor(
    async () => {
      const now = await shown();
      return now !== before && now;
    },
    { what: 'the new connection snippet' },
  );
  const [[serverName, entry]] = Object.entries(JSON.parse(text).mcpServers);
  return { serverName, entry, connectionId: basename(entry.args[1], '.json') };
}

/**
 * The SDK's client connected through the connection's launcher, as an MCP
 * client program starts it. `stderr()` gives what the relay wrote there.
 */
export async function connectSdkClient(entry, env) {
  const transport = new StdioClientTransport({
    command: entry.command,
    args: entry.args,
    env,
    stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr?.on('data', (chunk) => (stderr += chunk));
  const client = new Client({ name: 'zarp-e2e-client', version: '1.0.0' });
  await client.connect(transport);
  client.stderr = () => stderr;
  return client;
}

const BUSY = -32000;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * A tool call as a careful client makes it: a request that meets the page's
 * own workspace transaction (the user's approval still being saved, say) is
 * answered -32000 and may be sent again; after `attempts` such answers the
 * last one stands.
 */
export async function callToolRetrying(client, name, args, { attempts = 20, pauseMs = 250 } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await client.callTool({ name, arguments: args });
    } catch (error) {
      if (error?.code !== BUSY || attempt >= attempts) throw error;
      await pause(pauseMs);
    }
  }
}
