// The reduce-transparency setting for the front end: the command
// `reduce_transparency` answers it, and "reduce-transparency-changed" tells
// every web view when it changes.
#pragma once

#include "zarp/accessibility/display_options.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/shell/shell.h"

namespace zarp::main_window {

inline constexpr const char* kReduceTransparencyChangedEvent = "reduce-transparency-changed";

bool read_reduce_transparency(const accessibility::DisplayOptions& options);

// Emits "reduce-transparency-changed" with the current value to every web view.
void on_accessibility_display_changed(shell::App& app, const accessibility::DisplayOptions& options);

// The set-up hook's step: follow the options' changes for the life of the process.
void observe_display_options(shell::App& app, accessibility::DisplayOptions& options);

void register_display_commands(dispatch::CommandRegistry& registry, const accessibility::DisplayOptions& options);

}  // namespace zarp::main_window
