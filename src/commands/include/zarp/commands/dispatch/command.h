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
class AsyncLock;
}  // namespace zarp::runtime

namespace zarp::dispatch {

using Json = shell::Json;

// Main-thread commands run to completion inside the dispatcher; asynchronous
// ones run on the asynchronous runtime and answer when their body ends.
enum class Kind { main_thread, async };

// What a body sees of its call.
struct CommandCall {
  shell::Call call;
  shell::App& app;
  // The runtime the call runs on; set by the dispatcher for asynchronous commands.
  runtime::Runtime* runtime = nullptr;
  const std::string& name() const { return call.command; }
  const Json& args() const { return call.args; }
};

// A body that answers at once.
using Body = std::function<Result<Json>(CommandCall&)>;

// Work that blocks (database statements, files, blocking HTTP). It owns what
// it needs: it runs on the blocking pool after the body has returned.
using BlockingJob = std::function<Result<Json>()>;

// The road of an asynchronous command that blocks: the body reads its
// arguments and checks its guards on an asynchronous worker, then hands one
// blocking job over; the dispatcher runs the job on the blocking pool and
// answers from there when it ends. No thread waits for another.
using JobBody = std::function<Result<BlockingJob>(CommandCall&)>;

// Answers the call; called exactly once, from any thread.
using Reply = std::function<void(Result<Json>)>;

// A command that answers later by itself: the body reads its arguments and
// starts its work (parked on a lock, handed to the blocking pool ...), giving
// `reply` to whatever ends it; a failure it returns is answered at once and
// then `reply` must not be called.
using DeferredBody = std::function<Status(CommandCall&, Reply reply)>;

// Exactly one of `body`, `job` and `deferred` is set; `job` and `deferred`
// only on asynchronous commands.
// An `ordered` command runs its calls one at a time, body and job, in the
// order they arrived.
struct Command {
  Kind kind;
  Body body;
  JobBody job;
  bool ordered = false;
  DeferredBody deferred = nullptr;
  std::shared_ptr<struct CallQueue> queue = nullptr;
};

class CommandRegistry {
 public:
  void add(std::string name, Kind kind, Body body);
  // An asynchronous command whose answer comes from one blocking job.
  void add_blocking(std::string name, JobBody body);
  // As add_blocking, but the calls of this command are handled strictly in
  // the order they arrived: the next call starts when the previous job ended.
  void add_ordered_blocking(std::string name, JobBody body);
  // An asynchronous command that answers when its own work ends.
  void add_deferred(std::string name, DeferredBody body);
  // As add_blocking, but the job runs only while it holds `lock` (which must
  // outlive the registry): a call waiting for it parks without a thread.
  void add_locked_blocking(std::string name, runtime::AsyncLock& lock, JobBody body);
  const Command* find(std::string_view name) const;
  const std::map<std::string, Command, std::less<>>& all() const { return commands_; }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Matches the name exactly; returns false (leaving the responder untouched)
// when it is not in the registry.
bool invoke_dispatch(const CommandRegistry& registry, runtime::Runtime& runtime, shell::App& app, shell::Call call);

}  // namespace zarp::dispatch
