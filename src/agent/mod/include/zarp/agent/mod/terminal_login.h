// Signing Codex or Claude Code in: their own login command, run in a
// terminal window through a small script in the data folder, so that the
// user answers the program's questions there.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::agent::mod {

namespace errors {
inline constexpr std::string_view kLoginUnsupported = "这个助手不支持在应用里登录";
inline constexpr std::string_view kUnknownAssistant = "未知的助手";
inline constexpr std::string_view kAssistantMissing = "没有找到这个助手，请先安装";
inline constexpr std::string_view kCannotOpenTerminal = "无法打开终端";
}  // namespace errors

// The program's sign-in arguments: "login --device-auth" for Codex (a code
// shown in the terminal: the sandbox's loopback is its own, so a browser
// could not reach a callback port there), "auth login" for Claude Code (it
// asks for the code to be pasted when its callback is not reached); none
// for every other agent.
std::vector<std::string> agent_login_args(std::string_view agent_id);

// "#!<shell> -l", the quoted command line, and the closing words.
std::string login_script_text(const std::string& shell, const std::string& program,
                              const std::vector<std::string>& args);

// The terminal that runs the script: $TERMINAL when set, else the desktop's
// x-terminal-emulator, each with "-e" and the script.
struct TerminalCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};
Result<TerminalCommand> login_terminal_command(const std::string& terminal_variable, const std::string& search_path,
                                               const std::filesystem::path& script);

// How long a terminal may take to start the script before the sign-in is
// taken as started all the same.
inline constexpr std::chrono::milliseconds kTerminalStartWait{10000};

// The words after the program that runs a sign-in in the sandbox on its
// terminal (the program's own "agent-sign-in" sub-command).
inline constexpr std::string_view kSignInCommand = "agent-sign-in";

// Writes "<id>-login.command" (0700) into `data_folder` and opens it in the
// terminal; the script runs `sign_in_program` (this program) with
// kSignInCommand, the agent's id and `program`, so that the sign-in goes
// through the agents' sandbox like every other run of an agent program.
// Answers as soon as the terminal has started the script (or has
// returned 0 without it, as terminals that hand the window to a server of
// theirs do), never waiting for the window to close: how the sign-in itself
// ends is for the next detection to see. kCannotOpenTerminal when the
// terminal ends with another status before it started the script.
Status agent_terminal_login(std::string_view agent_id, const std::string& program,
                            const std::filesystem::path& sign_in_program, const std::filesystem::path& data_folder,
                            const std::string& shell, const std::string& terminal_variable,
                            const std::string& search_path, std::chrono::milliseconds start_wait = kTerminalStartWait);

}  // namespace zarp::agent::mod
