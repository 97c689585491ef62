// Drives `mcp-serve` with the MCP SDK's own client over standard input and
// output, as an agent program would. Usage:
//   node sdk_client.mjs <peers folder> <plan.json>
// The plan: {"command", "args", "calls": [{"name", "arguments"}]}. Prints one
// JSON object: the server's version and instructions as the SDK read them,
// the tool list, each call's result (or the SDK's error text), and the
// server's exit status once the client closed its input.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [peers, planFile] = process.argv.slice(2);
const require = createRequire(path.join(peers, "package.json"));
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

const plan = JSON.parse(readFileSync(planFile, "utf8"));
const transport = new StdioClientTransport({ command: plan.command, args: plan.args, stderr: "pipe" });
let stderr = "";
transport.stderr?.on("data", (chunk) => (stderr += chunk));
const client = new Client({ name: "zarp-test-client", version: "1.0.0" });

const out = { results: [] };
await client.connect(transport);
out.server = client.getServerVersion();
out.capabilities = client.getServerCapabilities();
out.tools = (await client.listTools()).tools;
await client.ping();
for (const call of plan.calls ?? []) {
  try {
    out.results.push(await client.callTool({ name: call.name, arguments: call.arguments }));
  } catch (error) {
    out.results.push({ sdkError: String(error?.message ?? error) });
  }
}
// The SDK ends the server's input and waits for it to exit.
const child = transport._process;
await client.close();
out.exitCode = child.exitCode;
out.stderr = stderr;
process.stdout.write(JSON.stringify(out) + "\n");
