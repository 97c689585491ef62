// A channel argument: the page names one of its channels as
// "__CHANNEL__:<id>" and the shell opens it, bound to the calling page. A
// name the shell does not know is an argument that does not decode.
#pragma once

#include <memory>
#include <string_view>

#include "zarp/commands/dispatch/command.h"

namespace zarp::dispatch {

Result<std::shared_ptr<shell::Channel>> channel_arg(const CommandCall& call, std::string_view key);

// Null when the argument is absent or null.
Result<std::shared_ptr<shell::Channel>> optional_channel_arg(const CommandCall& call, std::string_view key);

}  // namespace zarp::dispatch
