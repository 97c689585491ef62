/*
 * Builds a throwaway folder holding shell wrappers that start one node script under the program
 * names of the ACP agents, and reads back what that script logged. The constructor writes the JSON
 * script and the wrappers, which hand the script and log paths to node through the environment.
 * Locating and starting then go through a search path that begins with the wrapper folder. The log
 * accessors read the log file anew on each call, so they show what has been written up to that
 * moment. The folder and its contents go away with the object.
 */
#include "scripted_agent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/checkout/paths.h"

namespace zarp::agent::acp::testing {

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of its statement, so the text is complete and
// no write handle is left open when the file is made executable.
void write_executable(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
  ::chmod(file.c_str(), 0755);
}

// Gives one single-quoted shell word. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
  // string holds the real name afterwards.
  std::string pattern = (fs::temp_directory_path() / "zarp-acp-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScriptedAgent::ScriptedAgent(const Json& script) {
  bin_ = folder_.path() / "bin";
  work_ = folder_.path() / "work";
  script_ = folder_.path() / "script.json";
  log_ = folder_.path() / "log.jsonl";
  fs::create_directories(bin_);
  fs::create_directories(work_);
  std::ofstream(script_, std::ios::binary) << dump_json(script);
  // With exec, node takes over the shell's process, so a signal sent to the started pid reaches
  // the agent itself. "$@" passes the arguments on unsplit.
  const std::string wrapper = "#!/bin/sh\nZARP_ACP_SCRIPT=" + quoted(script_.string()) +
                              " ZARP_ACP_LOG=" + quoted(log_.string()) + " exec /usr/bin/node " +
                              quoted(zarp::checkout::source_path(ZARP_ACP_TEST_AGENT).string()) + " \"$@\"\n";
  for (const AgentDef& def : agent_defs())
    if (def.transport == AgentTransport::acp_json_rpc) write_executable(bin_ / std::string(def.program), wrapper);
}

// The wrappers come first and win over installed programs of the same name. The rest of PATH stays
// reachable for the tools that they need.
std::string ScriptedAgent::search_path() const {
  const char* path = std::getenv("PATH");
  return bin_.string() + ":" + (path ? path : "/usr/bin:/bin");
}

std::string ScriptedAgent::locate(const std::string& agent_id) const {
  const AgentDef* def = agent_def_find(agent_id);
  if (def == nullptr) throw std::runtime_error("no agent " + agent_id);
  std::optional<std::string> found = agent_program_locate(*def, search_path(), bounded_runner_for(search_path()));
  if (!found) throw std::runtime_error("agent program not found: " + agent_id);
  return *found;
}

ChildProcess ScriptedAgent::start(const std::string& agent_id) const {
  const AgentDef* def = agent_def_find(agent_id);
  ChildSpec spec;
  // This must come before the table entry is used below: it throws for an unknown id, for which
  // the entry pointer would be null.
  spec.program = locate(agent_id);
  for (std::string_view arg : def->run_args) spec.args.emplace_back(arg);
  spec.environment = environment_with_path(search_path());
  spec.working_dir = work_;
  spec.own_group = true;
  Result<ChildProcess> child = ChildProcess::start(spec);
  if (!child.ok()) throw std::runtime_error(child.error());
  return std::move(child).value();
}

// A line that does not parse is skipped, such as one the agent is still writing. A log that does
// not exist yet gives an empty list.
std::vector<Json> ScriptedAgent::log() const {
  std::vector<Json> entries;
  for (const std::string& line : read_lines(log_))
    if (Result<Json> parsed = parse_json(line); parsed.ok()) entries.push_back(std::move(parsed).value());
  return entries;
}

std::vector<std::string> ScriptedAgent::methods() const {
  std::vector<std::string> out;
  for (const Json& entry : log())
    if (entry.contains("method")) out.push_back(entry["method"].get<std::string>());
  return out;
}

std::vector<Json> ScriptedAgent::received(const std::string& method) const {
  std::vector<Json> out;
  for (const Json& entry : log())
    if (entry.contains("method") && entry["method"] == method) out.push_back(entry);
  return out;
}

std::vector<Json> ScriptedAgent::answers() const {
  std::vector<Json> out;
  for (const Json& entry : log())
    if (entry.contains("answerTo")) out.push_back(entry);
  return out;
}

Json parse(const std::string& text) {
  Result<Json> parsed = parse_json(text);
  if (!parsed.ok()) throw std::runtime_error(parsed.error() + ": " + text);
  return std::move(parsed).value();
}

// "$*" joins the arguments with the first character of IFS, set here to byte 0x1f. Arguments "a b"
// and "c" thus become one line with that byte between them, and the space in the first stays
// distinguishable.
void write_recording_program(const fs::path& folder, const std::string& name, const fs::path& record) {
  write_executable(folder / name, "#!/bin/sh\nIFS=\"$(printf '\\037')\"\nprintf '%s\\n' \"$*\" >> " +
                                      quoted(record.string()) + "\nexit 0\n");
}

// A file that cannot be opened gives no lines. A last line without a newline is still returned.
std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zarp::agent::acp::testing
