// The clipboard history's commands: its status, the switch and permission of
// the account scope in use (`clipboard_configure`), and clearing that scope's
// history. The recording itself is the native module's.
#pragma once

#include <functional>

#include "zarp/clipboard/clipboard_config.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

// `native` is given the app so that it can hand the calls to the main
// thread; the program passes the module's zarp_clipboard_* there.
using ClipboardNativeFor = std::function<clipboard::ClipboardNative(shell::App& app)>;

void register_clipboard_commands(dispatch::CommandRegistry& registry, clipboard::ClipboardState& state,
                                 clipboard::OwnerReader owner, ClipboardNativeFor native);

// The module's functions, each called on the main thread in the order posted.
clipboard::ClipboardNative module_clipboard_calls(shell::App& app);

}  // namespace zarp::commands
