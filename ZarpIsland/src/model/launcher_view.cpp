/*
 * Works out the composer texts that take more than a plain read of a launcher field, and passes
 * the launcher's change signal on to the bindings.
 */
#include "model/launcher_view.h"

namespace zarp::native_island {

LauncherView::LauncherView(AgentLauncher& launcher, std::function<bool()> english, QObject* parent)
    : QObject(parent), launcher_(launcher), english_(std::move(english)) {
  connect(&launcher_, &AgentLauncher::changed, this, &LauncherView::changed);
}

QString LauncherView::folderName() const {
  // Empty sections are skipped, so "/home/me/zarp/" still gives "zarp". For "/" nothing is left,
  // and the whole path is returned instead.
  const QString name = launcher_.cwd.section('/', -1, -1, QString::SectionSkipEmpty);
  return name.isEmpty() ? launcher_.cwd : name;
}

QString LauncherView::targetTitle() const {
  // The desktop's terminal by the emulator it starts.
  if (launcher_.target == AgentLaunchTarget::terminal && !launcher_.emulatorInUse().isEmpty())
    return launcher_.emulatorInUse();
  // Also reached for the terminal target while no emulator name is known.
  return launchTargetTitle(launcher_.target, english_());
}

QString LauncherView::placeholder() const {
  if (launcher_.target == AgentLaunchTarget::claudeDesktop)
    return english_() ? "First prompt (optional), send it in Claude Desktop"
                      : "第一句提示词（可选），桌面版里按回车发出";
  return english_() ? "First prompt (optional), Return to start" : "第一句提示词（可选），回车开始";
}

}  // namespace zarp::native_island
