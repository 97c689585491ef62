/*
 * Keeps two tables, the live runs and the outcomes not yet collected, each under its own mutex. A
 * run enters through register_run, reports activity through touch and leaves through finish, which
 * stores the outcome, wakes the waiters and only then removes the live entry; wait depends on that
 * order. The flag and shared state are held by shared pointers, so threads can use them after the
 * entry is gone. No method holds two of these mutexes at once, which rules out a deadlock between
 * them.
 */
#include "zarp/agent/registry/agent_runs.h"

#include <signal.h>

#include <algorithm>

#include "zarp/base/record_members.h"

namespace zarp::agent {

using std::chrono::steady_clock;

namespace {

// The proposals arrive as finished JSON and go straight into the buffer behind their key; a string
// writer would quote them.
void write_proposals(records::ObjectWriter& out, std::string_view key, const RunOutput& output) {
  out.key(key);
  out.out += agent_proposals_json(output.proposals);
}

// The reader column is null because this table only serves writing.
constexpr std::array<records::Member<RunOutput>, 5> kRunOutputMembers{{
    {"kind", records::Presence::required, nullptr, records::write_field<&RunOutput::kind>},
    {"message", records::Presence::required, nullptr, records::write_field<&RunOutput::message>},
    {"sessionId", records::Presence::required, nullptr, records::write_nullable<&RunOutput::session_id>},
    {"reply", records::Presence::required, nullptr, records::write_field<&RunOutput::reply>},
    {"proposals", records::Presence::required, nullptr, &write_proposals},
}};

}  // namespace

std::string run_output_json(const RunOutput& output) {
  std::string out;
  records::write_members<RunOutput>(out, kRunOutputMembers, output);
  return out;
}

AgentRuns::AgentRuns() : AgentRuns(pending_permissions(), [] { return steady_clock::now(); }) {}

// The permission table is held by reference and must outlive the registry.
AgentRuns::AgentRuns(PendingPermissions& pending, Clock clock, RunRegistryLimits limits)
    : pending_(pending), clock_(std::move(clock)), limits_(limits) {}

std::pair<std::shared_ptr<std::atomic<bool>>, std::shared_ptr<RunShared>> AgentRuns::register_run(
    const std::string& run_id, pid_t process_group) {
  RunHandle handle;
  handle.cancelled = std::make_shared<std::atomic<bool>>(false);
  handle.shared = std::make_shared<RunShared>();
  // Set before the run becomes visible, so that the idle limit counts from registration and not
  // from the clock's epoch.
  handle.shared->last_activity = clock_();
  handle.process_group = process_group;
  std::lock_guard lock(live_mutex_);
  live_.insert_or_assign(run_id, handle);
  return {handle.cancelled, handle.shared};
}

// Gives a copy, so callers can work on the run without holding live_mutex_. Its process group is a
// snapshot, which is why set_process_group changes the table entry itself.
std::optional<RunHandle> AgentRuns::live(const std::string& run_id) const {
  std::lock_guard lock(live_mutex_);
  auto it = live_.find(run_id);
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

void AgentRuns::touch(const std::string& run_id) {
  auto handle = live(run_id);
  if (!handle) return;
  std::lock_guard lock(handle->shared->activity_mutex);
  handle->shared->last_activity = clock_();
}

void AgentRuns::set_process_group(const std::string& run_id, pid_t process_group) {
  std::lock_guard lock(live_mutex_);
  if (auto it = live_.find(run_id); it != live_.end()) it->second.process_group = process_group;
}

void AgentRuns::finish(const std::string& run_id, const RunOutput& output) {
  // Whoever still waits for the user's answer on this run wakes up now.
  pending_.drop_run(run_id);
  {
    const auto now = clock_();
    std::lock_guard lock(outputs_mutex_);
    // Expired outcomes are cleared only when another run finishes; one aged exactly
    // output_lifetime already goes.
    std::erase_if(outputs_, [&](const auto& entry) { return now - entry.second.stored_at >= limits_.output_lifetime; });
    // Makes room for the new entry: with a limit of 64, the oldest go until 63 are left.
    while (!outputs_.empty() && outputs_.size() >= limits_.max_outputs) {
      auto oldest = std::min_element(outputs_.begin(), outputs_.end(), [](const auto& a, const auto& b) {
        return a.second.stored_at < b.second.stored_at;
      });
      outputs_.erase(oldest);
    }
    // If a run finishes twice before its outcome is collected, the first outcome stays, as it does
    // in the shared result below.
    outputs_.try_emplace(run_id, Stored{output, now});
  }
  std::shared_ptr<RunShared> shared;
  {
    std::lock_guard lock(live_mutex_);
    auto it = live_.find(run_id);
    if (it != live_.end()) shared = it->second.shared;
  }
  if (shared) {
    std::lock_guard lock(shared->result_mutex);
    if (!shared->result) shared->result = output;
    shared->result_filled.notify_all();
  }
  std::lock_guard lock(live_mutex_);
  // A run registered again under the id meanwhile is a new run and stays.
  auto it = live_.find(run_id);
  if (it != live_.end() && it->second.shared == shared) live_.erase(it);
}

// The run stays in the live table until finish is called for it.
bool AgentRuns::stop(const std::string& run_id) {
  auto handle = live(run_id);
  if (!handle) return false;
  // The flag first, so that a run thread that sees its agent end by the
  // signal already knows why.
  handle->cancelled->store(true);
  // A negative id makes kill signal the whole group. Zero must be kept out, because kill would
  // then signal this program's own group.
  if (handle->process_group > 0) ::kill(-handle->process_group, SIGTERM);
  return true;
}

std::vector<std::string> AgentRuns::live_run_ids() const {
  std::lock_guard lock(live_mutex_);
  std::vector<std::string> ids;
  ids.reserve(live_.size());
  for (const auto& entry : live_) ids.push_back(entry.first);
  return ids;
}

std::size_t AgentRuns::stop_all() {
  std::size_t stopped = 0;
  // Works on a copied list of ids, since stop locks live_mutex_ itself and would deadlock if it
  // were held here. A run that ends in between is not counted.
  for (const auto& id : live_run_ids())
    if (stop(id)) ++stopped;
  return stopped;
}

std::optional<RunOutput> AgentRuns::take_output(const std::string& run_id) {
  std::lock_guard lock(outputs_mutex_);
  auto it = outputs_.find(run_id);
  if (it == outputs_.end()) return std::nullopt;
  RunOutput output = std::move(it->second.output);
  outputs_.erase(it);
  return output;
}

Result<RunOutput> AgentRuns::wait(const std::string& run_id) {
  if (auto output = take_output(run_id)) return std::move(*output);
  auto handle = live(run_id);
  if (!handle) {
    // The run may have finished between the first look and the live lookup. Its outcome is stored
    // before it leaves the live table, so a second look finds it unless another caller took it.
    if (auto output = take_output(run_id)) return std::move(*output);
    return fail(errors::kRunEnded);
  }
  const std::shared_ptr<RunShared> shared = handle->shared;
  for (;;) {
    auto now_live = live(run_id);
    // Comparing the shared state keeps this wait from reacting to the stop flag of a newer run
    // under the same id.
    if (now_live && now_live->shared == shared && now_live->cancelled->load()) return fail(errors::kRunStopped);
    {
      std::unique_lock lock(shared->result_mutex);
      // Wakes as soon as finish fills the result, otherwise after one wait_step, so a stop is
      // noticed about a second late at most by default.
      shared->result_filled.wait_for(lock, limits_.wait_step, [&] { return shared->result.has_value(); });
      if (shared->result) {
        lock.unlock();
        // The stored copy is the one that can be given once: an earlier wait
        // may have taken it while the run was still leaving the live table.
        if (auto output = take_output(run_id)) return std::move(*output);
        return fail(errors::kRunEnded);
      }
    }
    if (pending_.has_run(run_id)) {
      // Waiting for the user is not silence.
      std::lock_guard lock(shared->activity_mutex);
      // Restarting the silence here gives the agent the full idle limit again once the user has
      // answered.
      shared->last_activity = clock_();
      continue;
    }
    steady_clock::time_point last;
    {
      std::lock_guard lock(shared->activity_mutex);
      last = shared->last_activity;
    }
    // The cast drops fractions: 179.9 seconds of silence count as 179 and the wait goes on, while
    // 180 ends it.
    if (std::chrono::duration_cast<std::chrono::seconds>(clock_() - last) >= limits_.idle_limit) {
      stop(run_id);
      return fail(errors::kRunIdle);
    }
  }
}

// Built on the first call; C++ makes that initialisation happen once even when threads race to it.
AgentRuns& agent_runs() {
  static AgentRuns runs;
  return runs;
}

}  // namespace zarp::agent
