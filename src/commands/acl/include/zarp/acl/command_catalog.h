// The fixed catalog of application commands that the dispatcher answers.
#pragma once

#include <span>
#include <string_view>

namespace zarp::acl {

enum class ExecutionKind {
  main_thread,  // runs to completion on the main thread inside the dispatcher
  async,        // started as a task on the asynchronous runtime
};

struct CommandInfo {
  std::string_view name;
  ExecutionKind kind;
  int owner;  // number of the subsystem that specifies the body
};

// All 203 commands, sorted by name in byte order.
std::span<const CommandInfo> command_catalog();

// Exact, case-sensitive lookup; nullptr when the name is not a command.
const CommandInfo* find_command(std::string_view name);

}  // namespace zarp::acl
