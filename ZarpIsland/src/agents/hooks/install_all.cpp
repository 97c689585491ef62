// The whole-system operations over every hook form: install, remove, and
// the status that the integration switch reads.
#include <QFile>
#include <QFileInfo>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/hook_script.h"
#include "agents/hooks/kimi_hooks.h"
#include "agents/hooks/plugin_hooks.h"

namespace zarp::native_island {

namespace {

const QString kBeginMarker = QStringLiteral("\n# BEGIN zarp-island-hook managed hooks\n");

}  // namespace

// Stops at the first failure and leaves what earlier steps wrote in place, apart from OpenCode,
// whose result is dropped. Running it again is the way on, since the Kimi step replaces its block
// instead of adding a second.
Status AgentHooks::install() const {
  ZARP_TRY_STATUS(writeHookScript());
  for (const AgentHookFile& file : hookFiles()) ZARP_TRY_STATUS(installHooks(file));
  // OpenCode never fails the install.
  if (const AgentOpenCodePlugin plugin{home_}; plugin.isAvailable()) (void)plugin.install();
  for (const AgentKimiHooks& kimi : AgentKimiHooks::configs(home_)) {
    const QString text = ZARP_TRY(kimi.read());
    // Stripping before appending keeps a repeated install at one block, which also moves to the
    // end of the config. A damaged block fails here, before this config is written.
    const QString stripped = ZARP_TRY(strippingManagedBlock(text));
    ZARP_TRY_STATUS(kimi.write(stripped + kimi.managedBlock()));
  }
  if (const AgentPiExtension pi{home_}; pi.isAvailable()) ZARP_TRY_STATUS(pi.install());
  return ok();
}

// The script is deleted near the end, so an early return leaves it on disk for the entries that
// still remain.
Status AgentHooks::removeAll() const {
  for (const AgentHookFile& file : hookFiles()) {
    const Status removed = removeHooks(file);
    // Gemini's and Cursor's files never stop the removal of the others.
    if (!removed.ok() && file.source != "gemini" && file.source != "cursor") return removed;
  }
  for (const AgentKimiHooks& kimi : AgentKimiHooks::configs(home_)) {
    if (!QFileInfo::exists(kimi.url)) continue;
    const QString text = ZARP_TRY(kimi.read());
    const QString stripped = ZARP_TRY(strippingManagedBlock(text));
    // A config without the block is not written, so it gets no backup file either.
    if (stripped != text) ZARP_TRY_STATUS(kimi.write(stripped));
  }
  ZARP_TRY_STATUS(AgentPiExtension{home_}.remove());
  AgentOpenCodePlugin{home_}.remove();
  QFile::remove(hookScriptPath());
  QFile::remove(home_ + "/.zarp-island/codex-trusted");
  return ok();
}

// An executable script plus one hook file with island entries is enough. Kimi, OpenCode and pi are
// not looked at, so an island present only there counts as not installed.
bool AgentHooks::isInstalled() const {
  if (!QFileInfo(hookScriptPath()).isExecutable()) return false;
  for (const AgentHookFile& file : hookFiles())
    if (fileHasIslandEntries(file)) return true;
  return false;
}

bool AgentHooks::needsRepair() const {
  // Without an installation there is nothing to repair, so missing pieces alone do not report one.
  // After that, the first stale piece decides.
  if (!isInstalled()) return false;
  QFile script(hookScriptPath());
  if (!script.open(QIODevice::ReadOnly) || QString::fromUtf8(script.readAll()) != hookScriptText()) return true;
  for (const AgentHookFile& file : hookFiles())
    if (!isFileCurrent(file)) return true;
  if (const AgentOpenCodePlugin plugin{home_}; plugin.isAvailable() && !plugin.isCurrent()) return true;
  for (const AgentKimiHooks& kimi : AgentKimiHooks::configs(home_)) {
    const Result<QString> text = kimi.read();
    // A failed read counts as empty text and so asks for a repair. The whole block is compared, so
    // a changed command or event list shows up too.
    if (!(text.ok() ? *text : QString()).contains(kimi.managedBlock())) return true;
  }
  if (const AgentPiExtension pi{home_}; pi.isAvailable() && !pi.isCurrent()) return true;
  return false;
}

// Looks at the entries alone, not at the script, so it can name sources while isInstalled is
// false.
QStringList AgentHooks::installedSources() const {
  QStringList sources;
  for (const AgentHookFile& file : hookFiles())
    if (fileHasIslandEntries(file)) sources.append(file.source);
  if (AgentOpenCodePlugin{home_}.exists()) sources.append("opencode");
  for (const AgentKimiHooks& kimi : AgentKimiHooks::configs(home_)) {
    const Result<QString> text = kimi.read();
    if (text.ok() && text->contains(kBeginMarker)) {
      sources.append("kimi");
      // Both Kimi folders share one source name, which must be listed once.
      break;
    }
  }
  if (AgentPiExtension{home_}.isOurs()) sources.append("pi");
  return sources;
}

}  // namespace zarp::native_island
