// The island's hold on Claude Code's status line: the one top-level key
// "statusLine" of ~/.claude/settings.json points at the hook script in its
// status-line mode, which sends the payload to the island and then runs the
// command that was there before ("statusline-command"), so the user's own
// status line keeps working. Whatever value was there is kept in
// "statusline-original.json" and put back as it was. When the core's usage
// bridge holds the key, the island takes it over from the bridge and chains
// the bridge's own previous command, never the bridge itself, so the two
// can never run each other in a loop (docs/agent-usage.md).
#pragma once

#include <QString>

#include "zarp/base/result.h"

namespace zarp::native_island {

enum class StatusLineOwner { ours, other, free };

struct StatusLineState {
  StatusLineOwner owner = StatusLineOwner::free;
  QString command;  // for `other`
};

// The command that is written: tests the script, runs it, always exits 0.
QString statusLineCommand();

class AgentStatusLine {
 public:
  explicit AgentStatusLine(QString home) : home_(std::move(home)) {}

  StatusLineState state() const;
  // With force false only a free status line is taken.
  Status install(bool force) const;
  // Puts back what was replaced, only while the status line is ours.
  Status restore() const;

  QString settingsPath() const { return home_ + "/.claude/settings.json"; }
  QString originalPath() const { return home_ + "/.zarp-island/statusline-original.json"; }
  QString commandPath() const { return home_ + "/.zarp-island/statusline-command"; }
  // The core's usage bridge folder for this user (its script and its record
  // of the command it replaced).
  QString bridgeFolder() const;

 private:
  QString home_;
};

// "ours", "other" or "free".
QString statusLineStateName(const StatusLineState& state);

}  // namespace zarp::native_island
