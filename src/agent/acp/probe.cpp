/*
 * Asks an agent process which options a session would offer, optionally letting the person sign in
 * through a browser first. The run takes the child's three pipes, gives the error pipe to one
 * thread and the protocol pipes to a detached second one, and waits for a result up to a limit.
 * That exchange thread sets up a session, applies the selections and sends the options back
 * through a shared channel. The caller then kills the child, which lets the error thread end, and
 * joins it before reading the diagnostics it left. Private probe folders are made here too.
 */
#include "zarp/agent/acp/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "acp_build_settings.h"
#include "zarp/agent/acp/config_options.h"
#include "zarp/agent/acp/connection.h"
#include "zarp/agent/acp/session_setup.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/stream/io.h"
#include "zarp/base/ascii.h"
#include "zarp/base/errors.h"
#include "zarp/base/utf8.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent::acp {

namespace {

// One result from the exchange thread to the waiting caller; a result sent
// after the caller gave up is dropped with the last reference.
struct ResultChannel {
  // Guards both result and ended; the condition variable is signalled with it held.
  std::mutex lock;
  std::condition_variable ready;
  std::optional<Result<std::vector<ConfigOption>>> result;
  bool ended = false;  // the sender is gone, with or without a result
};

// A negative descriptor stands for a pipe that does not exist and is skipped, so callers need not
// check first.
void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

// Rejects space, control characters, DEL and every byte from 0x80 up. The last holds whether char
// is signed or not: such a byte is either negative or above 0x7f.
bool url_char_ok(char c) { return c > 0x20 && c < 0x7f; }

}  // namespace

// Success means that xdg-open was started, not that a page was shown: its exit status is discarded
// by the thread that reaps it.
Status shell_url_open(const std::string& address) {
  const char* path = std::getenv("PATH");
  std::optional<std::filesystem::path> opener = sandbox::executable_on_path("xdg-open", path ? path : "");
  if (!opener) return fail(std::string("xdg-open not found"));
  ChildSpec spec{.program = *opener, .args = {address}, .input_from_null = true};
  Result<ChildProcess> child = ChildProcess::start(spec);
  if (!child.ok()) return std::move(child).failure();
  // A browser that xdg-open starts may keep its output pipes open for its
  // whole life: it is reaped on a thread of its own, so that the sign-in
  // watch goes on reading the agent's output meanwhile.
  auto opener_process = std::make_shared<ChildProcess>(std::move(child).value());
  // If no thread can be started, the child is finished on the calling thread, which blocks the
  // caller for that long but leaves no unreaped process.
  try {
    runtime::start_thread("url-opener", [opener_process] { (void)opener_process->finish(); }).detach();
  } catch (...) {
    (void)opener_process->finish();
  }
  return ok();
}

// Cuts the first address on the given host out of a line of agent output, or returns nullopt. Only
// the first match is looked at. The address runs up to ASCII white space, and quotes left at its
// end are dropped.
std::optional<std::string> google_sign_in_address(std::string_view line, std::string_view host) {
  const std::string prefix = "https://" + std::string(host) + "/";
  const std::size_t at = line.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at);
  std::size_t end = 0;
  while (end < rest.size() && !(rest[end] == ' ' || rest[end] == '\t' || rest[end] == '\n' || rest[end] == '\r' ||
                                rest[end] == '\f' || rest[end] == '\v'))
    ++end;
  std::string address(rest.substr(0, end));
  while (!address.empty() && (address.back() == '\'' || address.back() == '"')) address.pop_back();
  // The address as a URL: https, the sign-in host alone as authority (no
  // user, password or port), a path under /o/oauth2/, plain printable ASCII.
  for (char c : address)
    if (!url_char_ok(c)) return std::nullopt;
  std::string_view url(address);
  if (!url.starts_with("https://")) return std::nullopt;
  std::string_view after = url.substr(8);
  const std::size_t path_at = after.find_first_of("/?#");
  const std::string_view authority = after.substr(0, path_at);
  if (authority.find_first_of("@:") != std::string_view::npos) return std::nullopt;
  if (!ascii_equal_ignoring_case(authority, host)) return std::nullopt;
  if (path_at == std::string_view::npos || !after.substr(path_at).starts_with("/o/oauth2/")) return std::nullopt;
  return address;
}

// Takes ownership of error_fd and closes it at the end of the output. An empty host in the handle
// selects the built-in one.
void google_sign_in_watch(int error_fd, const SignInHandle& handle) {
  const std::string host = handle.host.empty() ? std::string(build::kGoogleSignInHost) : handle.host;
  // This thread alone reads the pipe, which a started child hands over
  // non-blocking: block on it instead of taking "not ready" for its end.
  if (const int flags = ::fcntl(error_fd, F_GETFL); flags >= 0) ::fcntl(error_fd, F_SETFL, flags & ~O_NONBLOCK);
  LineReader reader(error_fd);
  bool opened = false;
  // Reading goes on after the page was opened, because a child whose error pipe fills up would
  // block on its next write. If opening fails, opened stays false and the next line with an
  // address is tried.
  for (std::string line; reader.next(line);) {
    if (opened) continue;
    if (auto address = google_sign_in_address(line, host))
      if (handle.open && handle.open(*address).ok()) opened = true;
  }
  close_fd(error_fd);
}

// Owns both descriptors from the call on: they are closed here when either is missing, otherwise
// the connection takes them.
Result<std::vector<ConfigOption>> probe_exchange(int write_fd, int read_fd, const std::filesystem::path& folder,
                                                 const std::optional<std::string>& auth_method, const Json& selections,
                                                 const std::vector<ConfigOptionValue>& model_list) {
  if (write_fd < 0 || read_fd < 0) {
    close_fd(write_fd);
    close_fd(read_fd);
    return fail(std::string(errors::kNoProbePipes));
  }
  AcpConnection connection(write_fd, read_fd);
  // A probe shows nothing to anyone, so updates are dropped and permission questions go to the
  // cancelling handler.
  AcpClientHooks hooks{[](const AcpUpdate&) {}, acp_decide_cancelled};
  SessionSetupInput input;
  input.user = SetupUser::probe;
  input.auth_method = auth_method;
  input.folder = folder;
  // The early returns of the TRY macros leave only this lambda, so acp_close below runs on failure
  // as well as on success.
  Result<std::vector<ConfigOption>> outcome = [&]() -> Result<std::vector<ConfigOption>> {
    SessionSetup setup = ZARP_TRY(acp_session_setup(connection, hooks, input));
    acp_merge_model_choices(setup.state, model_list);
    ZARP_TRY_STATUS(acp_apply_requested_options(connection, hooks, setup.session_id, setup.state, selections));
    // The model list is merged a second time because the selection step worked on the same state;
    // the options returned must carry the list whatever that step stored there.
    acp_merge_model_choices(setup.state, model_list);
    return acp_session_config_options(setup.state);
  }();
  acp_close(connection);
  return outcome;
}

// Blocks for at most about limit_seconds for the exchange, plus the time to reap the child and
// drain its error pipe.
Result<std::vector<ConfigOption>> agent_probe_run(ProbeInput input) {
  const bool sign_in = input.sign_in.has_value();
  // From here on the process object no longer holds the pipes. Each descriptor must be closed
  // exactly once, by the thread that receives it or by the branch below that finds the thread
  // could not start.
  const int write_fd = input.process.release_input();
  const int read_fd = input.process.release_output();
  const int error_fd = input.process.release_error();

  auto diagnostics = std::make_shared<std::string>();
  std::thread error_thread;
  auto channel = std::make_shared<ResultChannel>();
  bool threads_started = true;
  try {
    if (sign_in) {
      error_thread = runtime::start_thread(
          "agent-probe-err", [error_fd, handle = *input.sign_in] { google_sign_in_watch(error_fd, handle); });
    } else {
      error_thread = runtime::start_thread("agent-probe-err",
                                           [error_fd, diagnostics] { *diagnostics = stderr_tail_reader(error_fd); });
    }
  } catch (...) {
    close_fd(error_fd);
    threads_started = false;
  }
  if (threads_started) {
    try {
      runtime::start_thread("agent-probe", [write_fd, read_fd, channel, folder = input.folder, auth = input.auth_method,
                                            selections = input.selections, models = input.model_list] {
        // Declared first in the lambda, so it is destroyed last: the guard on the result has
        // already unlocked when this destructor locks the same mutex. It also means ended is set
        // after the result is in place, so a woken waiter finds both.
        struct EndMark {
          std::shared_ptr<ResultChannel> channel;
          ~EndMark() {
            std::lock_guard guard(channel->lock);
            channel->ended = true;
            channel->ready.notify_all();
          }
        } end_mark{channel};
        auto result = probe_exchange(write_fd, read_fd, folder, auth, selections, models);
        std::lock_guard guard(channel->lock);
        channel->result = std::move(result);
      }).detach();
    } catch (...) {
      close_fd(write_fd);
      close_fd(read_fd);
      threads_started = false;
    }
  } else {
    close_fd(write_fd);
    close_fd(read_fd);
  }

  std::optional<Result<std::vector<ConfigOption>>> result;
  if (threads_started) {
    std::unique_lock guard(channel->lock);
    // The steady clock keeps the limit unaffected by changes of the system time. The predicate
    // handles spurious wake-ups and an exchange that ended before the wait began.
    channel->ready.wait_until(guard, std::chrono::steady_clock::now() + std::chrono::seconds(input.limit_seconds),
                              [&] { return channel->ended; });
    if (channel->result) result = std::move(*channel->result);
    channel->result.reset();
  }
  // Reached when the limit passed, when the exchange ended without a result and when a thread
  // could not be started.
  if (!result) result = fail(std::string(sign_in ? errors::kSignInTimedOut : errors::kOptionsTimedOut));

  (void)input.process.kill_and_reap();
  // The join comes after the kill because the reader stops at the end of the pipe, which a living
  // child would hold open. It comes before the use of diagnostics because that string has no lock.
  if (error_thread.joinable()) error_thread.join();

  // A failure gets the end of the agent's error output appended, cut to 800. During a sign-in the
  // watch thread stores no diagnostics, so the error is returned unchanged.
  if (!result->ok()) {
    const std::string text = *diagnostics;
    if (!trim_unicode_space(text).empty())
      return fail(result->error() + std::string(errors::kColon) + text_cut_last(agent_output_json_extract(text), 800));
  }
  return std::move(*result);
}

Result<std::filesystem::path> probe_folder_create(const std::filesystem::path& runtime_folder,
                                                  std::string_view prefix) {
  // Only a name collision leads to another attempt with a new name, eight at most. Any other
  // error, such as a missing runtime_folder, is returned at once, since mkdir creates no parent
  // folders.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::filesystem::path folder = runtime_folder / (std::string(prefix) + temp_name_new());
    // mkdir with 0700 in one step: never an existing folder, never widened
    // by the umask, never chmod-ed afterwards.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

}  // namespace zarp::agent::acp
