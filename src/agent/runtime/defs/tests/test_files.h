// A temporary folder per test, files and small shell-script programs in it,
// and a bounded runner that really runs the programs and notes each call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zarp/agent/defs/runner.h"

namespace zarp::agent::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // Writes `text` to `relative` (folders made), with `mode`.
  std::filesystem::path write(const std::filesystem::path& relative, const std::string& text, unsigned mode = 0644);
  // An executable /bin/sh script with `body` after the first line.
  std::filesystem::path script(const std::filesystem::path& relative, const std::string& body);

 private:
  std::filesystem::path root_;
};

// Runs programs through ChildProcess (the tests' programs end at once) and
// keeps "program arg..." of every call.
struct RecordingRunner {
  std::vector<std::string> calls;
  BoundedRunner runner();
};

}  // namespace zarp::agent::testing
