#!/usr/bin/env python3
"""Runs the permission generator on broken copies of the data: each must fail
the build with a message naming the problem; the real data must pass."""

import os
import sys

GENERATOR, DATA = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(GENERATOR))
from generator_rejects import check_rejections  # noqa: E402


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


def app_manifest_twice(text):
    return text.replace('"app_manifest": "__app-acl__",', '"app_manifest": "__app-acl__", "app_manifest": "x",')


TEXT_CASES = [(app_manifest_twice, "`app_manifest` stands twice")]


if __name__ == "__main__":
    sys.exit(check_rejections(GENERATOR, DATA, "out.cpp", CASES, TEXT_CASES))
