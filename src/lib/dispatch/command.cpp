/*
 * Finds a command by its name and runs its body, either at once on the calling thread or as a task
 * on the runtime. Both routes end in run_body, which passes the body's result or error text to the
 * responder.
 */
#include "dispatch/command.h"

#include "zarp/base/json_repeats.h"
#include "zarp/runtime/runtime.h"

namespace zarp::dispatch {

void CommandRegistry::add(std::string name, Kind kind, Body body) {
  // Registering a name again replaces the earlier command.
  commands_.insert_or_assign(std::move(name), Command{kind, std::move(body)});
}

const Command* CommandRegistry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {

void run_body(const Body& body, CommandCall& call) {
  // The body reads its arguments on this thread, by the record rules.
  JsonRepeatsScope repeats(call.call.arg_repeats.get());
  // Taken before the body runs, because the body may change the call it is given.
  auto responder = call.call.responder;
  Result<Json> result = [&]() -> Result<Json> {
    try {
      return body(call);
    } catch (const std::exception& e) {
      (void)e;
      return fail("后台任务已中断");
    }
  }();
  if (result.ok())
    responder->resolve(std::move(result).value());
  else
    responder->reject_text(result.error());
}

}  // namespace

bool invoke_dispatch(const CommandRegistry& registry, runtime::Runtime& runtime, shell::App& app,
                     shell::Call call) {
  const Command* command = registry.find(call.command);
  if (command == nullptr) return false;
  if (command->kind == Kind::main_thread) {
    CommandCall cc{std::move(call), app};
    run_body(command->body, cc);
    return true;
  }
  // The task owns copies of the body and the call, but app is held by reference and must outlive
  // it.
  Body body = command->body;
  runtime.spawn([body = std::move(body), call = std::move(call), &app]() mutable {
    CommandCall cc{std::move(call), app};
    run_body(body, cc);
  });
  return true;
}

}  // namespace zarp::dispatch
