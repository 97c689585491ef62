// The two agent programs that load code rather than hook entries: OpenCode
// takes a plugin module from its plugins folder, pi an extension. The
// island writes one small module into each that sends the agent's events to
// the hook socket itself, in Claude Code's shape; both texts are carried by
// the program and an installed copy is current only when its bytes equal
// them. A user's own file of the pi extension's name is never overwritten.
#pragma once

#include <QString>

#include "zarp/base/result.h"

namespace zarp::native_island {

const QString& openCodePluginText();
const QString& piExtensionText();

struct AgentOpenCodePlugin {
  QString home;

  QString folder() const { return home + "/.config/opencode"; }
  QString file() const { return folder() + "/plugins/zarp-island.js"; }
  bool isAvailable() const;
  bool exists() const;
  bool isCurrent() const;
  Status install() const;
  // Any failure is ignored: the plugin is only ever ours.
  void remove() const;
};

struct AgentPiExtension {
  QString home;

  QString folder() const { return home + "/.pi/agent"; }
  QString file() const { return folder() + "/extensions/zarp-island.js"; }
  bool isAvailable() const;
  // The file begins with the island's own first words.
  bool isOurs() const;
  bool isCurrent() const;
  // Fails (and leaves it alone) on a foreign file of the same name.
  Status install() const;
  // Deletes the island's file; a foreign one stays.
  Status remove() const;
};

}  // namespace zarp::native_island
