#!/usr/bin/env python3
"""An MCP server that misbehaves on purpose, one way per mode (first argument),
for the connection check's tests. It writes its pid to the file named by the
second argument so that the test can tell it is gone afterwards."""
import json
import sys
import time

mode = sys.argv[1]
with open(sys.argv[2], "w") as f:
    f.write(str(__import__("os").getpid()))


def send(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def reply(message, result=None, error=None, id_value=None):
    answer = {"jsonrpc": "2.0", "id": message["id"] if id_value is None else id_value}
    if error is not None:
        answer["error"] = error
    else:
        answer["result"] = result
    send(json.dumps(answer))


if mode == "silent-exit":
    sys.exit(0)

tools = [{"name": "zarp_get_context", "inputSchema": {"type": "object"}}]
for line in sys.stdin:
    message = json.loads(line)
    method = message.get("method")
    if "id" not in message:
        continue
    if method == "initialize":
        info = {"name": "zarp-calendar-external", "version": "1"}
        if mode == "notification-first":
            send('{"jsonrpc":"2.0","method":"notifications/message","params":{}}')
        if mode == "float-id":
            send('{"jsonrpc":"2.0","id":1.0,"result":{"serverInfo":{"name":"zarp-calendar-external"}}}')
            continue
        if mode == "not-json":
            send("hello")
            continue
        if mode == "other-server":
            info["name"] = "someone-else"
        if mode == "revoked":
            reply(message, error={"code": -32001, "message": "Grant revoked"})
            continue
        result = {"protocolVersion": "2025-11-25", "capabilities": {}, "serverInfo": info}
        if mode in ("exact-line", "long-line"):
            text = json.dumps({"jsonrpc": "2.0", "id": 1, "result": dict(result, pad="")}, separators=(",", ":"))
            pad = 2097152 - len(text) - 1 + (1 if mode == "long-line" else 0)
            text = text.replace('"pad":""', '"pad":"' + "x" * pad + '"')
            send(text)
            continue
        reply(message, result)
    elif method == "tools/list":
        if mode == "no-tools-array":
            reply(message, {"tools": {}})
        elif mode == "empty-tools":
            reply(message, {"tools": []})
        else:
            reply(message, {"tools": tools * 3})
    elif method == "tools/call":
        if mode == "tool-error":
            reply(message, {"content": [{"type": "text", "text": "no device source"}], "isError": True})
        else:
            reply(message, {"content": [{"type": "text", "text": "{}"}], "isError": False})
        if mode == "ignores-close":
            while True:
                time.sleep(1)
