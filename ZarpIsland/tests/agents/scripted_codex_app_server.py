#!/usr/bin/env python3
# A scripted stand-in for `codex app-server`: JSON-RPC lines on standard
# input and output. It lists the hooks of $PWD/.codex/hooks.json as Codex
# does (key = real path:snake_event:group:entry, a hash of the entry, trust
# from the hook state it keeps in $PWD/.codex/config.toml, in the shape
# Codex writes) and records every
# config/batchWrite in $PWD/scripted-writes.jsonl. SCRIPTED_MODE picks a
# misbehaviour: "exit" (ends at once), "noise" (a notification and a line
# that is not JSON before each answer), "error" (hooks/list answers an
# error without a message), "stuck" (a write leaves the first island hook
# modified), "silent" (reads, never answers).
import hashlib
import json
import os
import re
import sys
import time

mode = os.environ.get("SCRIPTED_MODE", "")
if len(sys.argv) < 2 or sys.argv[1] != "app-server":
    sys.exit(2)
if mode == "exit":
    sys.exit(0)
home = os.getcwd()
state_file = os.path.join(home, ".codex", "config.toml")


def snake(name):
    return re.sub(r"(?<!^)([A-Z])", r"_\1", name).lower()


def load_state():
    try:
        with open(state_file) as f:
            text = f.read()
    except OSError:
        return {}
    pairs = re.findall(r'\[hooks\.state\."([^"]*)"\]\ntrusted_hash = "([^"]*)"', text)
    return dict(pairs)


def save_state(state):
    with open(state_file, "w") as f:
        f.write("[hooks.state]\n")
        for key, value in state.items():
            f.write('\n[hooks.state."%s"]\ntrusted_hash = "%s"\n' % (key, value))


def records():
    path = os.path.realpath(os.path.join(home, ".codex", "hooks.json"))
    try:
        with open(path) as f:
            hooks = json.load(f).get("hooks", {})
    except (OSError, ValueError):
        return []
    state = load_state()
    out = []
    for event, groups in hooks.items():
        for g, group in enumerate(groups):
            for e, entry in enumerate(group.get("hooks", [])):
                key = "%s:%s:%d:%d" % (path, snake(event), g, e)
                digest = "sha256:" + hashlib.sha256(json.dumps(entry, sort_keys=True).encode()).hexdigest()
                trusted = state.get(key)
                status = "untrusted" if trusted is None else ("trusted" if trusted == digest else "modified")
                out.append({"key": key, "command": entry.get("command", ""), "currentHash": digest,
                            "trustStatus": status, "eventName": event})
    return out


def send(obj):
    if mode == "noise":
        sys.stdout.write('{"method":"remoteControl/status/changed","params":{}}\n')
        sys.stdout.write("not json at all\n")
        sys.stdout.write('{"id":9999,"result":{}}\n')
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


for line in sys.stdin:
    message = json.loads(line)
    if "id" not in message:
        continue
    if mode == "silent":
        time.sleep(0.01)
        continue
    method = message["method"]
    rid = message["id"]
    if method == "initialize":
        send({"id": rid, "result": {"userAgent": "scripted"}})
    elif method == "hooks/list":
        if mode == "error":
            send({"id": rid, "error": {"code": -32000}})
        else:
            send({"id": rid, "result": {"data": [{"cwd": message["params"]["cwds"][0], "hooks": records()}]}})
    elif method == "config/batchWrite":
        with open(os.path.join(home, "scripted-writes.jsonl"), "a") as f:
            f.write(json.dumps(message["params"]) + "\n")
        state = load_state()
        for edit in message["params"]["edits"]:
            for key, value in edit["value"].items():
                state[key] = value["trusted_hash"]
        if mode == "stuck":
            for record in records():
                if "zarp-island-hook" in record["command"]:
                    state[record["key"]] = "sha256:stale"
                    break
        save_state(state)
        send({"id": rid, "result": {"status": "ok"}})
    else:
        send({"id": rid, "error": {"message": "unknown method " + method}})
