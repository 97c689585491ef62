#include "agents/remote/remote_install.h"

#include "agents/hooks/hook_script.h"
#include "agents/remote/ssh_hosts.h"

namespace zarp::native_island {

namespace {

// Merges the plan's entries into one settings file. Entries whose command
// holds the marker are the island's and are replaced; every other hook, its
// group and its place stay. Anything unexpected ends the program with a
// failure, and the shell's "set -e" ends the install there.
constexpr char kMerge[] = R"PY(
import json
import os
import sys

plan = json.loads(PLAN)
marker = plan["marker"]
home = os.path.expanduser("~")


def fail(path, why):
    sys.stderr.write("%s: %s\n" % (path, why))
    sys.exit(1)


def merge(path, entries):
    data = {}
    if os.path.exists(path):
        with open(path, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8").strip()
        data = json.loads(text) if text else {}
        if not isinstance(data, dict):
            fail(path, "not a JSON object")
        backup = path + ".zarp-island.bak"
        if not os.path.exists(backup):
            with open(backup, "wb") as f:
                f.write(raw)
    hooks = data.get("hooks") or {}
    if not isinstance(hooks, dict):
        fail(path, "hooks is not an object")
    kept = {}
    for event, groups in hooks.items():
        if not isinstance(groups, list):
            fail(path, "hooks of %s are not a list" % event)
        rebuilt = []
        for group in groups:
            if not isinstance(group, dict):
                fail(path, "a group of %s is not an object" % event)
            # A group without the island's entries stays as it is; one that
            # held them keeps the others, and goes when none is left.
            inner = group.get("hooks", [])
            if not isinstance(inner, list):
                fail(path, "a group of %s holds no list" % event)
            remaining = []
            for entry in inner:
                if not isinstance(entry, dict):
                    fail(path, "an entry of %s is not an object" % event)
                command = entry.get("command")
                if not isinstance(command, str):
                    command = ""
                if marker not in command:
                    remaining.append(entry)
            if len(remaining) == len(inner):
                rebuilt.append(group)
            elif remaining:
                group = dict(group)
                group["hooks"] = remaining
                rebuilt.append(group)
        if rebuilt:
            kept[event] = rebuilt
    for entry in entries:
        group = {"hooks": [{"type": "command", "command": entry["command"], "timeout": entry["timeout"]}]}
        if "matcher" in entry:
            group["matcher"] = entry["matcher"]
        kept.setdefault(entry["event"], []).append(group)
    data["hooks"] = kept
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    temporary = path + ".zarp-island.tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(json.dumps(data, indent=2, sort_keys=True, ensure_ascii=False) + "\n")
    os.replace(temporary, path)


merge(os.path.join(home, ".claude", "settings.json"), plan["claude"])
if os.path.isdir(os.path.join(home, ".codex")):
    merge(os.path.join(home, ".codex", "hooks.json"), plan["codex"])
)PY";

}  // namespace

Json remoteHookEntries(const std::vector<AgentHookEvent>& events, const QString& source) {
  Json entries = Json::array();
  for (const AgentHookEvent& event : events) {
    // Keys in sorted order: the plan is written with sorted keys.
    Json entry = Json::object();
    entry["command"] = hookCommand(source).toStdString();
    entry["event"] = event.event.toStdString();
    if (event.matcher) entry["matcher"] = event.matcher->toStdString();
    entry["timeout"] = hookTimeout(source, event.event);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Json remoteInstallPlan() {
  Json plan = Json::object();
  plan["claude"] = remoteHookEntries(claudeHookEvents(), "claude");
  plan["codex"] = remoteHookEntries(codexHookEvents(), "codex");
  plan["marker"] = kHookProgramName;
  return plan;
}

QString remoteInstallScript(const QString& host) {
  QString plan = QString::fromStdString(dump_json(remoteInstallPlan()));
  // The plan goes between triple single quotes of a raw literal, which it
  // cannot hold itself.
  if (plan.contains("'''")) plan = "{}";
  QString merge = QString::fromUtf8(kMerge);
  merge.replace("json.loads(PLAN)", "json.loads(r'''" + plan + "''')");
  QString script;
  script += "set -e\n";
  script += "mkdir -p \"$HOME/.zarp-island/bin\"\n";
  script += "chmod 700 \"$HOME/.zarp-island\"\n";
  script += "cat > \"$HOME/.zarp-island/bin/zarp-island-hook\" <<'ZARP_ISLAND_HOOK'\n";
  script += hookScriptText();
  script += "ZARP_ISLAND_HOOK\n";
  script += "chmod 755 \"$HOME/.zarp-island/bin/zarp-island-hook\"\n";
  // The label holds no quote: parseSSHHosts lets none through.
  script += "printf '%s' '" + sshHostLabel(host) + "' > \"$HOME/.zarp-island/host\"\n";
  script += "if ! command -v python3 >/dev/null 2>&1; then\n";
  script += "  echo " + QString(kRemoteNoPython) + "\n";
  script += "  exit 0\n";
  script += "fi\n";
  script += "python3 - <<'ZARP_ISLAND_PY'\n";
  script += merge.mid(1);  // the literal starts with a line feed
  script += "ZARP_ISLAND_PY\n";
  script += "echo \"" + QString(kRemoteHomeLine) + "$HOME\"\n";
  return script;
}

}  // namespace zarp::native_island
