// The command table's mechanism: each application command has a name, an
// execution kind and a body. Bodies are registered by the subsystem that owns
// them; the dispatcher matches the name and runs or starts the body.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/shell/shell.h"

namespace zarp::runtime {
class Runtime;
}

namespace zarp::dispatch {

using Json = shell::Json;

// Main-thread commands run to completion inside the dispatcher; asynchronous
// ones run on the asynchronous runtime and answer when their body ends.
enum class Kind { main_thread, async };

// What a body sees of its call.
struct CommandCall {
  shell::Call call;
  shell::App& app;
  const std::string& name() const { return call.command; }
  const Json& args() const { return call.args; }
};

using Body = std::function<Result<Json>(CommandCall&)>;

struct Command {
  Kind kind;
  Body body;
};

class CommandRegistry {
 public:
  void add(std::string name, Kind kind, Body body);
  const Command* find(std::string_view name) const;
  const std::map<std::string, Command, std::less<>>& all() const { return commands_; }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Matches the name exactly; returns false (leaving the responder untouched)
// when it is not in the registry.
bool invoke_dispatch(const CommandRegistry& registry, runtime::Runtime& runtime, shell::App& app,
                     shell::Call call);

}  // namespace zarp::dispatch
