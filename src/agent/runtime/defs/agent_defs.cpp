/*
 * Holds the fixed table of agent command-line programs and finds an installed one in a
 * colon-separated search path. Definitions are looked up by id, and agent_program_locate then
 * tries a definition's program name and aliases folder by folder. When a definition has an
 * identity word, a match must also show that word before its path is returned.
 */
#include "zarp/agent/defs/agent_defs.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "zarp/base/ascii.h"

namespace zarp::agent {

namespace {

using T = AgentTransport;

// Built on the first call and kept for the life of the process, so the span and the pointers
// handed out stay valid. Rows are filled by position: a field added in the middle of AgentDef
// shifts the values of each row.
const std::array<AgentDef, 9>& table() {
  static const std::array<AgentDef, 9> defs{{
      {"claude", "Claude Code", "claude", {}, {"--version"}, {}, {"auth", "status"}, {}, {}, T::claude_stream_json},
      {"codex", "Codex", "codex", {}, {"--version"}, {"exec"}, {"login", "status"}, {}, {}, T::codex_json},
      {"opencode", "OpenCode", "opencode", {"opencode-cli"}, {"--version"}, {"acp"}, {}, {}, {}, T::acp_json_rpc},
      {"cursor",
       "Cursor",
       "cursor-agent",
       {"agent"},
       {"--version"},
       {"acp"},
       {"status"},
       "cursor_login",
       "cursor",
       T::acp_json_rpc},
      {"kimi", "Kimi CLI", "kimi", {"kimi-cli"}, {"--version"}, {"acp"}, {}, "login", {}, T::acp_json_rpc},
      {"codebuddy",
       "CodeBuddy",
       "codebuddy",
       {"cbc", "workbuddy"},
       {"--version"},
       {"--acp"},
       {},
       {},
       {},
       T::acp_json_rpc},
      {"qwen", "Qwen Code", "qwen", {"qwen-code"}, {"--version"}, {"--acp"}, {}, {}, {}, T::acp_json_rpc},
      {"copilot", "GitHub Copilot", "copilot", {}, {"--version"}, {"--acp", "--stdio"}, {}, {}, {}, T::acp_json_rpc},
      {"antigravity", "Google Antigravity", "agy_acp_server.par", {}, {"--version"}, {}, {}, {}, {}, T::acp_json_rpc},
  }};
  return defs;
}

// stat follows symbolic links, so a link to a program counts. Folders carry execute bits too,
// hence the check for a regular file. Any one execute bit is enough, even if it is not the current
// user's.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Only the haystack is lowered; word must already be lower case or it may never match.
bool contains_lower(std::string_view haystack, std::string_view word) {
  return ascii_lowercase(haystack).find(word) != std::string::npos;
}

// Goes from cheap to costly: the name itself, then the path behind any links, then the output of
// the program's "about" command, limited to three seconds. A link named "agent" that leads into a
// "cursor-agent" folder is settled by the second step without starting anything.
bool shows_identity(const std::string& path, std::string_view name, std::string_view word, const BoundedRunner& run) {
  if (contains_lower(name, word)) return true;
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  if (!ec && contains_lower(resolved.string(), word)) return true;
  // Without a runner the program cannot be asked, so it counts as unproven.
  if (!run) return false;
  Result<ChildOutput> about = run(path, {"about"}, std::chrono::seconds(3));
  if (!about || !about->succeeded()) return false;
  return contains_lower(about->out, word) || contains_lower(about->err, word);
}

}  // namespace

std::string_view agent_transport_label(AgentTransport transport) {
  switch (transport) {
    case T::claude_stream_json: return "claude-stream-json";
    case T::codex_json: return "codex-json";
    case T::acp_json_rpc: return "acp-json-rpc";
  }
  // Reached only by a value outside the three cases.
  return "acp-json-rpc";
}

std::span<const AgentDef> agent_defs() { return table(); }

const AgentDef* agent_def_find(std::string_view id) {
  for (const AgentDef& def : table())
    if (def.id == id) return &def;
  return nullptr;
}

// Names form the outer loop, so the main program name in the last folder wins over an alias in the
// first.
std::optional<std::string> agent_program_locate(const AgentDef& def, std::string_view search_path,
                                                const BoundedRunner& run) {
  std::vector<std::string_view> names{def.program};
  names.insert(names.end(), def.aliases.begin(), def.aliases.end());
  std::optional<std::string> word;
  // Lowered once here, as contains_lower expects.
  if (def.identity_word) word = ascii_lowercase(*def.identity_word);

  for (std::string_view name : names) {
    // A "/" would lead out of the searched folder, and a zero byte would cut the path short when
    // it reaches stat.
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) continue;
    std::string_view rest = search_path;
    while (true) {
      size_t colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      // Empty entries, as in "/bin::/usr/bin", are skipped and not read as the current folder.
      if (!folder.empty()) {
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (is_executable_file(candidate)) {
          if (!word || shows_identity(candidate, name, *word, run)) return candidate;
          break;  // this name is someone else's program: try the next name
        }
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

}  // namespace zarp::agent
