// The SDK-built ACP agent (tests/agents/acp/scripted_agent.mjs) put on a
// private PATH folder under every program name of the agent table's protocol
// agents, with one JSON script per test. Agents are started as the runtime
// starts them outside the sandbox: the located program with its table
// arguments, PATH = the test's search path, leading its own process group.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zarp/base/child_process.h"
#include "zarp/base/json.h"

namespace zarp::agent::acp::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScriptedAgent {
 public:
  explicit ScriptedAgent(const Json& script);

  // The test's folder of program stand-ins, then this process's PATH.
  std::string search_path() const;
  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& work() const { return work_; }
  const std::filesystem::path& root() const { return folder_.path(); }

  // The program the runtime would find for the agent (by table names).
  std::string locate(const std::string& agent_id) const;
  ChildProcess start(const std::string& agent_id) const;

  // What the agent received and answered, one JSON object per line.
  std::vector<Json> log() const;
  // The methods of the requests the agent received, in order.
  std::vector<std::string> methods() const;
  // The entries of received requests with this method.
  std::vector<Json> received(const std::string& method) const;
  // The answers the agent got to its own requests.
  std::vector<Json> answers() const;

 private:
  TempFolder folder_;
  std::filesystem::path bin_;
  std::filesystem::path work_;
  std::filesystem::path script_;
  std::filesystem::path log_;
};

// A JSON text of the test itself; a typo in it throws.
Json parse(const std::string& text);

// A stand-in program `name` in `folder` that appends its arguments (one
// line, separated by "\x1f") to `record` and exits with 0.
void write_recording_program(const std::filesystem::path& folder, const std::string& name,
                             const std::filesystem::path& record);
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace zarp::agent::acp::testing
