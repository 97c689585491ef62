// What the model asks of the window that shows it (the controller). Tests run
// the model without one.
#pragma once

#include <string>

namespace zarp::native_island {

class IslandHost {
 public:
  virtual ~IslandHost() = default;
  virtual void cancelHoverWork() = 0;
  virtual void collapsePanel() = 0;
  virtual void focusIslandWindow() = 0;
  virtual void applyPreferencesToServices() = 0;
  // A command of the agent services from the preferences ("ssh-deploy").
  virtual void runAgentServicesCommand(const std::string& command) = 0;
  // Displays asleep or the session locked: completions wait, no sound.
  virtual bool screenAsleepOrLocked() const = 0;
  virtual void playTone(bool force, double hertz) = 0;
  virtual void greetOnStartup(bool onlyOnce) = 0;
  // The desktop's bell: a refused tab drop.
  virtual void ringBell() = 0;
};

}  // namespace zarp::native_island
