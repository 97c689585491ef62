// The set-up hook: runs once on the main thread when the event loop is ready
// and `main` exists. It is an ordered list of named steps; each subsystem adds
// its own step at its fixed place in `kSetupOrder`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

namespace zarp::setup {

namespace errors {
inline constexpr const char* kMenuPrefix = "app menu: ";
}

// Every step's place, in the order the hook runs them. A step that this build
// does not have yet is simply absent from the list.
inline constexpr std::string_view kSetupOrder[] = {
    "plugin-host",
    "credential-folder",
    "agent-program-sandbox",
    "agent-runs",
    "leftover-agent-runs",
    "byok-runs",
    "decision-state",
    "calendar-audit",
    "search-index",
    "semantic-search",
    "menu",
    "status-item",
    "notifications",
    "native-tray",
    "plugin-wake-ticker",
    "island",
    "float-box",
    "usage-watcher",
    "clipboard-folder",
    "permissions",
    "accessibility-display",
    "title-bar",
};

// What the steps use of the world; the program passes the real ones, tests fakes.
struct SetupContext {
  shell::App& app;
  std::function<Result<std::filesystem::path>()> data_dir;
  std::function<Result<std::filesystem::path>()> cache_dir;
  std::function<const char*(const char*)> getenv;
  std::function<void(const std::string&)> report;  // one line on standard error
};

struct SetupStep {
  std::string name;  // one of kSetupOrder
  std::function<Status(SetupContext&)> run;
};

class SetupHook {
 public:
  // Adds a step at its place in kSetupOrder; an unknown name or a second step
  // of the same name is a programming error and throws.
  void add(SetupStep step);
  // Runs every step in order; the first failure ends the hook with its text.
  Status run(SetupContext& context) const;
  std::vector<std::string> step_names() const;

 private:
  std::vector<SetupStep> steps_;
};

// The menu step never fails the hook: a failure is reported as "app menu: …".
SetupStep menu_step(std::function<Status(SetupContext&)> build_menu);

}  // namespace zarp::setup
