// The real Claude Code of tests/agents as a child of a test: its program,
// a temporary HOME, the fake Messages API and no outside traffic.
#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {

inline std::filesystem::path claudePeerBin() {
  return zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";
}

inline ChildSpec claudeRun(const QString& home, const QString& work, const std::string& apiUrl,
                           std::vector<std::string> args, std::vector<std::string> extraEnvironment = {}) {
  ChildSpec spec;
  spec.program = claudePeerBin() / "claude";
  spec.args = std::move(args);
  spec.working_dir = work.toStdString();
  spec.input_from_null = true;
  spec.own_group = true;
  std::vector<std::string> environment{
      "HOME=" + home.toStdString(),
      "PATH=" + claudePeerBin().string() + ":/usr/local/bin:/usr/bin:/bin",
      "ANTHROPIC_BASE_URL=" + apiUrl,
      "ANTHROPIC_API_KEY=sk-ant-test",
      "DISABLE_TELEMETRY=1",
      "DISABLE_AUTOUPDATER=1",
      "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
  };
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  spec.environment = std::move(environment);
  return spec;
}

}  // namespace zarp::native_island
