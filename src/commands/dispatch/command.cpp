#include "zarp/commands/dispatch/command.h"

#include <deque>
#include <mutex>

#include "zarp/base/json_repeats.h"
#include "zarp/runtime/async_lock.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/runtime.h"

namespace zarp::dispatch {

namespace {

constexpr const char* kInterrupted = "后台任务已中断";

// Runs a step of a command; an exception of any type (Xapian's are not
// standard ones) becomes the interrupted-task failure, so that no call is left
// without an answer and no worker thread is ended by it.
template <typename F>
auto guarded(F&& step) -> decltype(step()) {
  return runtime::catch_everything(step, [] { return fail(kInterrupted); });
}

void answer(shell::Responder& responder, Result<Json> result) {
  if (result.ok()) responder.resolve(std::move(result).value());
  else responder.reject_text(result.error());
}

void run_body(const Body& body, CommandCall& call) {
  // The body reads its arguments on this thread, by the record rules.
  JsonRepeatsScope repeats(call.call.arg_repeats.get());
  auto responder = call.call.responder;
  answer(*responder, guarded([&] { return body(call); }));
}

void start_job(const JobBody& body, CommandCall& call, runtime::Runtime& runtime) {
  auto responder = call.call.responder;
  Result<BlockingJob> job = [&] {
    JsonRepeatsScope repeats(call.call.arg_repeats.get());
    return guarded([&] { return body(call); });
  }();
  if (!job.ok()) return answer(*responder, job.failure());
  runtime.spawn_blocking_detached([job = std::move(job).value(), responder] { answer(*responder, guarded(job)); });
}

void start_deferred(const DeferredBody& body, CommandCall& call) {
  auto responder = call.call.responder;
  Reply reply = [responder](Result<Json> result) { answer(*responder, std::move(result)); };
  Status started = [&] {
    JsonRepeatsScope repeats(call.call.arg_repeats.get());
    return guarded([&] { return body(call, reply); });
  }();
  if (!started.ok()) answer(*responder, started.failure());
}

// Runs a job body and its job on this thread, one call after the other.
void run_job_here(const JobBody& body, CommandCall& call) {
  auto responder = call.call.responder;
  Result<BlockingJob> job = [&] {
    JsonRepeatsScope repeats(call.call.arg_repeats.get());
    return guarded([&] { return body(call); });
  }();
  if (!job.ok()) return answer(*responder, job.failure());
  answer(*responder, guarded(job.value()));
}

}  // namespace

// The calls of one ordered command waiting for their turn.
struct CallQueue {
  std::mutex mutex;
  std::deque<shell::Call> calls;
  bool draining = false;
};

void CommandRegistry::add(std::string name, Kind kind, Body body) {
  commands_.insert_or_assign(std::move(name), Command{kind, std::move(body), {}});
}

void CommandRegistry::add_blocking(std::string name, JobBody body) {
  commands_.insert_or_assign(std::move(name), Command{Kind::async, {}, std::move(body)});
}

void CommandRegistry::add_ordered_blocking(std::string name, JobBody body) {
  Command command{Kind::async, {}, std::move(body)};
  command.ordered = true;
  command.queue = std::make_shared<CallQueue>();
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void CommandRegistry::add_deferred(std::string name, DeferredBody body) {
  Command command{Kind::async, {}, {}};
  command.deferred = std::move(body);
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void CommandRegistry::add_locked_blocking(std::string name, runtime::AsyncLock& lock, JobBody body) {
  add_deferred(std::move(name), [&lock, body = std::move(body)](CommandCall& call, Reply reply) -> Status {
    BlockingJob job = ZARP_TRY(body(call));
    runtime::Runtime* runtime = call.runtime;
    lock.lock([runtime, job = std::move(job), reply = std::move(reply)](runtime::AsyncLock::Guard held) {
      runtime->spawn_blocking_detached([job, reply, held]() mutable {
        Result<Json> result = guarded(job);
        held.reset();  // free before answering: the caller's next call may want it at once
        reply(std::move(result));
      });
    });
    return ok();
  });
}

const Command* CommandRegistry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

bool invoke_dispatch(const CommandRegistry& registry, runtime::Runtime& runtime, shell::App& app, shell::Call call) {
  const Command* command = registry.find(call.command);
  if (command == nullptr) return false;
  if (command->kind == Kind::main_thread) {
    CommandCall cc{std::move(call), app};
    run_body(command->body, cc);
    return true;
  }
  if (command->ordered) {
    // Queued here, on the thread the calls arrive on, so the queue keeps their order.
    auto queue = command->queue;
    std::lock_guard lock(queue->mutex);
    queue->calls.push_back(std::move(call));
    if (queue->draining) return true;
    queue->draining = true;
    runtime.spawn_blocking_detached([queue, job = command->job, &app] {
      for (;;) {
        shell::Call next;
        {
          std::lock_guard inner(queue->mutex);
          if (queue->calls.empty()) {
            queue->draining = false;
            return;
          }
          next = std::move(queue->calls.front());
          queue->calls.pop_front();
        }
        CommandCall cc{std::move(next), app};
        run_job_here(job, cc);
      }
    });
    return true;
  }
  runtime.spawn([command = *command, call = std::move(call), &app, &runtime]() mutable {
    CommandCall cc{std::move(call), app, &runtime};
    if (command.deferred) start_deferred(command.deferred, cc);
    else if (command.job) start_job(command.job, cc, runtime);
    else run_body(command.body, cc);
  });
  return true;
}

}  // namespace zarp::dispatch
