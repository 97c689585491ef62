#!/usr/bin/env python3
"""Runs the permission generator on broken copies of the data: each must fail
the build with a message naming the problem; the real data must pass."""

import copy
import json
import os
import subprocess
import sys
import tempfile

GENERATOR, DATA = sys.argv[1], sys.argv[2]


def run(data_text):
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "p.json"), os.path.join(tmp, "out.cpp")
        with open(src, "w", encoding="utf-8") as f:
            f.write(data_text)
        r = subprocess.run([sys.executable, GENERATOR, src, dst], capture_output=True, text=True)
        return r.returncode, r.stderr, os.path.exists(dst)


def app(d):
    return d["manifests"][d["app_manifest"]]["permissions"]


def window(d, label):
    return next(w for w in d["windows"] if w["label"] == label)


def drop_from_permission(d):
    app(d)["allow-chat-speech"]["allow"] = []


def duplicate_in_permission(d):
    p = app(d)["allow-apple-notes"]
    p["allow"].append("apple_notes_pick")
    p["count"] += 1


def unknown_command(d):
    p = app(d)["allow-chat-speech"]
    p["allow"].append("chat_speach")
    p["count"] += 1


def unknown_reference(d):
    window(d, "main")["grants"].append("core:window:allow-fly")


def unknown_manifest(d):
    window(d, "tray")["grants"].append("nothing:default")


def bad_label(d):
    window(d, "tray")["label"] = "tray window"


def extra_catalog_command(d):
    g = d["commands"][0]
    g["names"].append("brand_new_command")
    g["count"] += 1


def wrong_count(d):
    app(d)["allow-recording"]["count"] = 12


def ungranted_permission(d):
    window(d, "plugin-dev-*")["grants"] = []


def platform_granted_twice(d):
    # A second permission naming an operation that main already holds.
    d["manifests"]["opener"]["permissions"]["allow-open-url-again"] = {"allow": ["plugin:opener|open_url"]}
    window(d, "main")["grants"].append("opener:allow-open-url-again")


def set_cycle(d):
    d["manifests"]["core"]["default"].append("core:default")


def lost_service_key(d):
    d["manifests"]["updater"]["default"].remove("allow-install")


CASES = [
    (drop_from_permission, "`chat_speech`"),
    (duplicate_in_permission, "`apple_notes_pick` stands twice in `allow-apple-notes`"),
    (unknown_command, "`chat_speach` is not in the catalog"),
    (unknown_reference, "unknown permission or set `allow-fly`"),
    (unknown_manifest, "unknown manifest `nothing`"),
    (bad_label, "invalid label pattern `tray window`"),
    (extra_catalog_command, "`brand_new_command` stands in no permission"),
    (wrong_count, "`allow-recording` lists 13 commands, expected 12"),
    (ungranted_permission, "`allow-plugin-bridge` is granted to no window"),
    (platform_granted_twice, "`main` holds `plugin:opener|open_url` twice"),
    (set_cycle, "cycle in permission sets"),
    (lost_service_key, "shell-service areas have 68 granted keys, expected 69"),
]


def main():
    with open(DATA, encoding="utf-8") as f:
        text = f.read()
    base = json.loads(text)
    failures = []
    code, err, written = run(text)
    if code != 0 or not written:
        failures.append(f"real data refused: {err}")
    for mutate, expected in CASES:
        d = copy.deepcopy(base)
        mutate(d)
        code, err, written = run(json.dumps(d))
        if code == 0 or written or expected not in err:
            failures.append(f"{mutate.__name__}: exit {code}, output written {written}, stderr:\n{err}")
    code, err, _ = run(text.replace('"app_manifest": "__app-acl__",', '"app_manifest": "__app-acl__", "app_manifest": "x",'))
    if code == 0 or "`app_manifest` stands twice" not in err:
        failures.append(f"duplicate JSON key accepted: {err}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
