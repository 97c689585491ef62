#!/usr/bin/env python3
"""Checks the permission data (src/commands/acl/permissions.json) and writes the
compiled grant table, deny table, opener URL scope and command catalog as C++.

Usage: gen_acl.py INPUT.json OUTPUT.cpp

Any broken invariant stops the build with one line per problem, so a typo in
the data can never ship as a silently missing (or extra) grant.
"""

import json
import re
import sys

from generator_input import duplicates, generator_main

APP_PERMISSION_COUNT = 34
APP_PERMISSION_ENTRIES = 207
APP_COMMAND_COUNT = 203
CORE_DEFAULT_SIZE = 9
# The eleven shell-service areas whose granted keys the grant table must hold.
SERVICE_MANIFESTS = ("core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                     "core:tray", "liquid-glass", "opener", "process", "updater")
SERVICE_GRANTED_KEYS = 69
KINDS = {"main": "ExecutionKind::main_thread", "async": "ExecutionKind::async"}
MAIN_MARK = " (M)"

IDENTIFIER = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
OPERATION = re.compile(r"^[a-z0-9]+(_[a-z0-9]+)*$")
COMMAND = re.compile(r"^[a-z0-9]+(_[a-z0-9]+)*$")
# Window labels: letters, digits, "-", "/", ":" and "_"; patterns add "*".
LABEL_PATTERN = re.compile(r"^[A-Za-z0-9_/:*-]+$")


def split_reference(ref, home):
    """"m:n:id" -> ("m:n", "id"); a bare id stays in the home manifest."""
    if ":" in ref:
        manifest, ident = ref.rsplit(":", 1)
        return manifest, ident
    return home, ref


def build_manifests(data, p):
    """Returns {manifest: {"permissions": {id: perm}, "sets": {id: [refs]}, "area": str|None}}."""
    manifests = {}
    for name, raw in data["manifests"].items():
        m = {"permissions": {}, "sets": {}, "area": raw.get("area")}
        ops = raw.get("operations", [])
        for d in duplicates(ops):
            p.add(f"{name}: operation `{d}` listed twice")
        if ops and not m["area"]:
            p.add(f"{name}: operations without an area")
        for op in ops:
            p.check(OPERATION.match(op), f"{name}: bad operation name `{op}`")
            ident = op.replace("_", "-")
            key = f"plugin:{m['area']}|{op}"
            m["permissions"]["allow-" + ident] = {"allow": [key], "deny": [], "scope": None}
            m["permissions"]["deny-" + ident] = {"allow": [], "deny": [key], "scope": None}
        for ident, perm in raw.get("permissions", {}).items():
            if not p.check(ident not in m["permissions"], f"{name}: permission `{ident}` defined twice"):
                continue
            allow = perm.get("allow", [])
            for d in duplicates(allow):
                p.add(f"{name}: command `{d}` stands twice in `{ident}`")
            if "count" in perm:
                p.check(len(allow) == perm["count"],
                        f"{name}: `{ident}` lists {len(allow)} commands, expected {perm['count']}")
            m["permissions"][ident] = {"allow": allow, "deny": perm.get("deny", []), "scope": perm.get("scope")}
        for ident in m["permissions"]:
            p.check(IDENTIFIER.match(ident), f"{name}: bad permission identifier `{ident}`")
        default = raw.get("default")
        if default == "all":
            default = ["allow-" + op.replace("_", "-") for op in ops]
        if default is not None:
            for d in duplicates(default):
                p.add(f"{name}: `{d}` stands twice in the default set")
            m["sets"]["default"] = list(default)
        manifests[name] = m
    return manifests


def resolve(manifests, ref, home, p, stack=()):
    """Expands a reference into leaf permissions, in order: [(manifest, id, perm)]."""
    manifest, ident = split_reference(ref, home)
    m = manifests.get(manifest)
    where = " <- ".join([ref] + [f"{a}:{b}" for a, b in reversed(stack)])
    if m is None:
        p.add(f"unknown manifest `{manifest}` in reference {where}")
        return []
    if ident in m["sets"]:
        if (manifest, ident) in stack:
            p.add(f"cycle in permission sets: {where}")
            return []
        leaves = []
        for member in m["sets"][ident]:
            leaves += resolve(manifests, member, manifest, p, stack + ((manifest, ident),))
        return leaves
    if ident in m["permissions"]:
        return [(manifest, ident, m["permissions"][ident])]
    p.add(f"unknown permission or set `{ident}` of `{manifest}` in reference {where}")
    return []


def check_app_manifest(manifests, app_name, p):
    app = manifests.get(app_name)
    if not p.check(app is not None, f"application manifest `{app_name}` missing"):
        return set()
    perms = app["permissions"]
    p.check(len(perms) == APP_PERMISSION_COUNT,
            f"application manifest holds {len(perms)} permissions, expected {APP_PERMISSION_COUNT}")
    p.check(not app["sets"], "application manifest must have no permission sets")
    entries = [c for perm in perms.values() for c in perm["allow"]]
    p.check(len(entries) == APP_PERMISSION_ENTRIES,
            f"application permissions hold {len(entries)} entries, expected {APP_PERMISSION_ENTRIES}")
    distinct = set(entries)
    p.check(len(distinct) == APP_COMMAND_COUNT,
            f"application permissions name {len(distinct)} commands, expected {APP_COMMAND_COUNT}")
    for ident, perm in perms.items():
        p.check(ident.startswith("allow-"), f"application permission `{ident}` must begin with allow-")
        p.check(not perm["deny"] and perm["scope"] is None, f"application permission `{ident}` must only allow")
    return distinct


def build_catalog(data, p):
    catalog = []
    for group in data["commands"]:
        owner = group["owner"]
        p.check(isinstance(owner, int) and 1 <= owner <= 32, f"bad owner subsystem {owner!r}")
        names = group["names"]
        if "count" in group:
            p.check(len(names) == group["count"],
                    f"owner {owner} lists {len(names)} commands, expected {group['count']}")
        for entry in names:
            name, kind = (entry[:-len(MAIN_MARK)], "main") if entry.endswith(MAIN_MARK) else (entry, "async")
            p.check(COMMAND.match(name) and 10 <= len(name) <= 28, f"bad command name `{name}`")
            catalog.append((name, kind, owner))
    for d in duplicates([c[0] for c in catalog]):
        p.add(f"command `{d}` stands twice in the catalog")
    p.check(len(catalog) == APP_COMMAND_COUNT, f"catalog holds {len(catalog)} commands, expected {APP_COMMAND_COUNT}")
    return sorted(catalog)


def build_grants(data, manifests, app_name, p):
    """Returns (grants {key: [label]}, denies {key: [label]}, opener scope, granted app permissions)."""
    grants, denies = {}, {}
    scope = {"allow": [], "deny": []}
    granted_app = set()
    labels = [w["label"] for w in data["windows"]]
    for d in duplicates(labels):
        p.add(f"window label `{d}` listed twice")
    for window in data["windows"]:
        label = window["label"]
        p.check(LABEL_PATTERN.match(label), f"invalid label pattern `{label}`")
        for d in duplicates(window["grants"]):
            p.add(f"`{label}` is granted `{d}` twice")
        leaves, seen = [], set()
        for ref in window["grants"]:
            for manifest, ident, perm in resolve(manifests, ref, app_name, p):
                if (manifest, ident) not in seen:  # one permission reached twice grants once
                    seen.add((manifest, ident))
                    leaves.append((manifest, ident, perm))
        for manifest, ident, perm in leaves:
            if manifest == app_name:
                granted_app.add(ident)
            for key in perm["allow"]:
                grants.setdefault(key, []).append(label)
            for key in perm["deny"]:
                denies.setdefault(key, []).append(label)
            if perm["scope"] is not None:
                p.check(manifest == "opener", f"scope on `{manifest}:{ident}`: only the opener has one")
                for side in ("allow", "deny"):
                    for item in perm["scope"].get(side, []):
                        url = item.get("url") if isinstance(item, dict) else None
                        if p.check(isinstance(url, str) and url and set(item) == {"url"},
                                   f"opener scope item {item!r} must be a map with one string `url`"):
                            if url not in scope[side]:
                                scope[side].append(url)
    for key, holders in grants.items():
        if key.startswith("plugin:"):
            for d in duplicates(holders):
                p.add(f"`{d}` holds `{key}` twice")
    return grants, denies, scope, granted_app


def check_grants(grants, manifests, app_commands, granted_app, app_name, p):
    for ident in manifests[app_name]["permissions"]:
        p.check(ident in granted_app, f"application permission `{ident}` is granted to no window")
    app_keys = {k for k in grants if not k.startswith("plugin:")}
    for c in sorted(app_commands - app_keys):
        p.add(f"application command `{c}` has no grant")
    service = 0
    for name in SERVICE_MANIFESTS:
        m = manifests.get(name)
        if p.check(m is not None, f"shell manifest `{name}` missing"):
            prefix = f"plugin:{m['area']}|"
            service += sum(1 for k in grants if k.startswith(prefix))
    p.check(service == SERVICE_GRANTED_KEYS,
            f"shell-service areas have {service} granted keys, expected {SERVICE_GRANTED_KEYS}")
    core = manifests.get("core", {}).get("sets", {}).get("default", [])
    p.check(len(core) == CORE_DEFAULT_SIZE, f"core default set has {len(core)} members, expected {CORE_DEFAULT_SIZE}")


def cpp_string(text):
    return json.dumps(text)  # ASCII-only data: a JSON string is a valid C++ literal


def emit(grants, denies, scope, catalog, label_order):
    out = []
    w = out.append
    w("// Generated by scripts/gen_acl.py from src/commands/acl/permissions.json. Do not edit.")
    w('#include "zarp/acl/command_catalog.h"')
    w('#include "zarp/acl/grant_table.h"')
    w('#include "zarp/acl/opener_scope.h"')
    w("")
    w("namespace zarp::acl {")
    w("namespace {")
    w("")
    w("using Labels = std::span<const std::string_view>;")
    w("")
    label_var = {}
    for i, label in enumerate(label_order):
        label_var[label] = f"kLabel{i}"
        w(f"constexpr std::string_view kLabel{i}[] = {{{cpp_string(label)}}};")
    w("")

    def table(name, entries):
        keys = sorted(entries)  # byte order: lookups use binary search
        for i, key in enumerate(keys):
            rows = ", ".join(f'Grant{{"", Labels({label_var[l]}), Labels(), std::nullopt}}' for l in entries[key])
            w(f"constexpr Grant k{name}{i}[] = {{{rows}}};")
        if keys:
            w(f"constexpr GrantEntry k{name}Table[] = {{")
            for i, key in enumerate(keys):
                w(f"    {{{cpp_string(key)}, k{name}{i}}},")
            w("};")
        w("")
        return f"k{name}Table" if keys else "std::span<const GrantEntry>()"

    grant_table = table("Grant", grants)
    deny_table = table("Deny", denies)

    for side in ("allow", "deny"):
        items = ", ".join(cpp_string(u) for u in scope[side])
        if items:
            w(f"constexpr std::string_view kOpener_{side}[] = {{{items}}};")
    w("")
    w("constexpr CommandInfo kCatalog[] = {")
    for name, kind, owner in catalog:
        w(f"    {{{cpp_string(name)}, {KINDS[kind]}, {owner}}},")
    w("};")
    w("")
    w("}  // namespace")
    w("")
    w("const AclTables& compiled_tables() {")
    w(f"  static constexpr AclTables tables{{{grant_table}, {deny_table}}};")
    w("  return tables;")
    w("}")
    w("")
    allow = "Labels(kOpener_allow)" if scope["allow"] else "Labels()"
    deny = "Labels(kOpener_deny)" if scope["deny"] else "Labels()"
    w("const UrlScope& opener_url_scope() {")
    w(f"  static constexpr UrlScope scope{{{allow}, {deny}}};")
    w("  return scope;")
    w("}")
    w("")
    w("std::span<const CommandInfo> command_catalog() { return kCatalog; }")
    w("")
    w("}  // namespace zarp::acl")
    return "\n".join(out) + "\n"


def generate(data, p):
    app_name = data["app_manifest"]
    manifests = build_manifests(data, p)
    app_commands = check_app_manifest(manifests, app_name, p)
    catalog = build_catalog(data, p)
    catalog_names = {c[0] for c in catalog}
    for c in sorted(catalog_names - app_commands):
        p.add(f"catalog command `{c}` stands in no permission")
    for c in sorted(app_commands - catalog_names):
        p.add(f"permission command `{c}` is not in the catalog")
    grants, denies, scope, granted_app = build_grants(data, manifests, app_name, p)
    if app_name in manifests:
        check_grants(grants, manifests, app_commands, granted_app, app_name, p)
    if p.items:
        return None
    return emit(grants, denies, scope, catalog, [w["label"] for w in data["windows"]])


if __name__ == "__main__":
    sys.exit(generator_main(sys.argv, "gen_acl.py INPUT.json OUTPUT.cpp", generate))
