#include "zarp/agent/mod/terminal_login.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/child_process.h"
#include "zarp/base/fs.h"

namespace zarp::agent::mod {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDoneLine = "echo 'Done. You can close this window and return to Zarp Calendar.'";
// How often the wait for the terminal looks whether it has ended.
constexpr int kLookMilliseconds = 50;
// What a terminal that ended before it opened the script may still write.
constexpr std::chrono::milliseconds kEndedDrain{500};

// Whether the script at `path` was opened (the terminal started it), watched
// from before the terminal starts.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& path) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Waits up to `milliseconds` for an open; false without a watch.
  bool opened(int milliseconds) {
    if (fd_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, milliseconds) <= 0) return false;
    alignas(inotify_event) char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// The terminal window stays open as long as the user needs: a thread of its
// own reaps the terminal when it closes, so that no pool thread waits for it.
void reap_when_closed(ChildProcess terminal) {
  std::thread([terminal = std::move(terminal)]() mutable { (void)terminal.finish(); }).detach();
}

// One shell word: single quotes around it, each inner quote as '\''.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += "'";
  return out;
}

}  // namespace

std::vector<std::string> agent_login_args(std::string_view agent_id) {
  if (agent_id == "codex") return {"login", "--device-auth"};
  if (agent_id == "claude") return {"auth", "login"};
  return {};
}

std::string login_script_text(const std::string& shell, const std::string& program,
                              const std::vector<std::string>& args) {
  std::string line = shell_quote(program);
  for (const std::string& arg : args) line += " " + shell_quote(arg);
  return "#!" + shell + " -l\n" + line + "\necho\n" + std::string(kDoneLine) + "\n";
}

Result<TerminalCommand> login_terminal_command(const std::string& terminal_variable, const std::string& search_path,
                                               const fs::path& script) {
  const std::string name = terminal_variable.empty() ? std::string("x-terminal-emulator") : terminal_variable;
  std::optional<fs::path> program = name.find('/') != std::string::npos
                                        ? std::optional<fs::path>(name)
                                        : sandbox::executable_on_path(name, search_path);
  if (!program) return fail(std::string(errors::kCannotOpenTerminal));
  return TerminalCommand{*program, {"-e", script.string()}};
}

Status agent_terminal_login(std::string_view agent_id, const std::string& program, const fs::path& sign_in_program,
                            const fs::path& data_folder, const std::string& shell, const std::string& terminal_variable,
                            const std::string& search_path, std::chrono::milliseconds start_wait) {
  if (agent_login_args(agent_id).empty()) return fail(std::string(errors::kLoginUnsupported));
  if (Result<PrivateDirState> made = ensure_private_dir(data_folder); !made) return made.failure();
  const fs::path script = data_folder / (std::string(agent_id) + "-login.command");
  const std::vector<std::string> sign_in = {std::string(kSignInCommand), std::string(agent_id), program};
  ZARP_TRY_STATUS(write_file_atomic(script, login_script_text(shell, sign_in_program.string(), sign_in), 0700));

  TerminalCommand terminal = ZARP_TRY(login_terminal_command(terminal_variable, search_path, script));
  ChildSpec spec;
  spec.program = terminal.program;
  spec.args = terminal.args;
  spec.input_from_null = true;
  OpenWatch watch(script);
  Result<ChildProcess> started = ChildProcess::start(spec);
  if (!started) return started.failure();

  // The sign-in has started once the terminal runs the script, or when a
  // terminal that hands its windows to a server of its own returns 0. One
  // that is still busy after `start_wait` is left to open its window.
  const auto deadline = std::chrono::steady_clock::now() + start_wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (watch.opened(kLookMilliseconds)) break;
    Result<bool> ended = started->has_ended();
    if (!ended) return ended.failure();
    if (!*ended) continue;
    Result<ChildOutput> output = started->finish(ChildDeadline{std::chrono::steady_clock::now(), {}, kEndedDrain});
    if (!output) return output.failure();
    if (!output->succeeded()) return fail(std::string(errors::kCannotOpenTerminal));
    return ok();
  }
  reap_when_closed(std::move(started).value());
  return ok();
}

}  // namespace zarp::agent::mod
