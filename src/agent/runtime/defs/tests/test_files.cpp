/*
 * Gives tests a temporary folder that is deleted with its object, files and shell scripts inside
 * it, and a runner that starts real programs while logging each command line. That runner points
 * back to its RecordingRunner, which must outlive it.
 */
#include "test_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace zarp::agent::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zarp-agent-defs-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  root_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path TempFolder::write(const fs::path& relative, const std::string& text, unsigned mode) {
  fs::path file = root_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  ::chmod(file.c_str(), mode);
  return file;
}

fs::path TempFolder::script(const fs::path& relative, const std::string& body) {
  return write(relative, "#!/bin/sh\n" + body + "\n", 0755);
}

BoundedRunner RecordingRunner::runner() {
  return [this](const std::string& program, const std::vector<std::string>& args,
                std::chrono::milliseconds) -> Result<ChildOutput> {
    std::string call = program;
    for (const auto& a : args) call += " " + a;
    // Logged before the start, so a program that can't be started is recorded too.
    calls.push_back(call);
    Result<ChildProcess> child = ChildProcess::start(program, args);
    if (!child) return child.failure();
    return child->finish();
  };
}

}  // namespace zarp::agent::testing
