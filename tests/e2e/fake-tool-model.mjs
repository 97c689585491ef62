// A fake Messages API whose model asks for one Bash call (`command`) while
// no tool result came back, then answers "Made it.": a real `claude` turn
// that needs a permission. With `callDelayMs` the answer that asks for the
// call comes that much later (a test arranges the desktop meanwhile).
import { createServer } from "node:http";

export async function startToolModel(command, { callDelayMs = 0 } = {}) {
  const requests = [];
  const sse = (list) =>
    list
      .map(
        ([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`,
      )
      .join("");
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const path = (req.url ?? "").split("?")[0];
      if (path.endsWith("/count_tokens")) {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ input_tokens: 12 }));
        return;
      }
      const body = JSON.parse(Buffer.concat(chunks).toString("utf8") || "{}");
      requests.push(body);
      const answered = JSON.stringify(body.messages ?? []).includes(
        '"tool_result"',
      );
      const call =
        Array.isArray(body.tools) && body.tools.length > 0 && !answered;
      const start = {
        type: "message_start",
        message: {
          id: `msg_${requests.length}`,
          type: "message",
          role: "assistant",
          model: body.model,
          content: [],
          stop_reason: null,
          usage: { input_tokens: 12, output_tokens: 1 },
        },
      };
      const block = call
        ? [
            [
              "content_block_start",
              {
                type: "content_block_start",
                index: 0,
                content_block: {
                  type: "tool_use",
                  id: "toolu_e2e",
                  name: "Bash",
                  input: {},
                },
              },
            ],
            [
              "content_block_delta",
              {
                type: "content_block_delta",
                index: 0,
                delta: {
                  type: "input_json_delta",
                  partial_json: JSON.stringify({
                    command,
                    description: "Make the file",
                  }),
                },
              },
            ],
          ]
        : [
            [
              "content_block_start",
              {
                type: "content_block_start",
                index: 0,
                content_block: { type: "text", text: "" },
              },
            ],
            [
              "content_block_delta",
              {
                type: "content_block_delta",
                index: 0,
                delta: { type: "text_delta", text: "Made it." },
              },
            ],
          ];
      const answer = () => {
        res.writeHead(200, { "content-type": "text/event-stream" });
        res.end(
          sse([
            ["message_start", start],
            ...block,
            ["content_block_stop", { type: "content_block_stop", index: 0 }],
            [
              "message_delta",
              {
                type: "message_delta",
                delta: { stop_reason: call ? "tool_use" : "end_turn" },
                usage: { output_tokens: 5 },
              },
            ],
            ["message_stop", { type: "message_stop" }],
          ]),
        );
      };
      if (call && callDelayMs > 0) setTimeout(answer, callDelayMs);
      else answer();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

