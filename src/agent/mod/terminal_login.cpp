#include "zarp/agent/mod/terminal_login.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/child_process.h"
#include "zarp/base/fs.h"

namespace zarp::agent::mod {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDoneLine = "echo 'Done. You can close this window and return to Zarp Calendar.'";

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
  if (agent_id == "codex") return {"login"};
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

Status agent_terminal_login(std::string_view agent_id, const std::string& program, const fs::path& data_folder,
                            const std::string& shell, const std::string& terminal_variable,
                            const std::string& search_path) {
  const std::vector<std::string> args = agent_login_args(agent_id);
  if (args.empty()) return fail(std::string(errors::kLoginUnsupported));
  if (Result<PrivateDirState> made = ensure_private_dir(data_folder); !made) return made.failure();
  const fs::path script = data_folder / (std::string(agent_id) + "-login.command");
  ZARP_TRY_STATUS(write_file_atomic(script, login_script_text(shell, program, args), 0700));

  TerminalCommand terminal = ZARP_TRY(login_terminal_command(terminal_variable, search_path, script));
  ChildSpec spec;
  spec.program = terminal.program;
  spec.args = terminal.args;
  spec.input_from_null = true;
  Result<ChildProcess> started = ChildProcess::start(spec);
  if (!started) return started.failure();
  Result<ChildOutput> ended = started->finish();
  if (!ended) return ended.failure();
  if (!ended->succeeded()) return fail(std::string(errors::kCannotOpenTerminal));
  return ok();
}

}  // namespace zarp::agent::mod
