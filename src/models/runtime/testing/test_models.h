// The tiny models of make_test_models.py, made once per test process in a
// temporary folder that is removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include "zarp/checkout/paths.h"

namespace zarp::model_runtime::testing {

// Runs the model script through the shell and returns its standard output. The pipe is read to its
// end before pclose, and any nonzero exit status throws.
inline std::string run_python(const std::string& arguments) {
  const std::string command =
      "/usr/bin/python3 " + zarp::checkout::source_path(ZARP_TEST_MODELS_SCRIPT).string() + " " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed (python3-onnx and python3-numpy installed?)");
  return out;
}

// The local static makes the folder on the first call, even with several threads calling; if its
// constructor throws, the next call tries again.
inline const std::filesystem::path& test_models() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string,
      // which then holds the real path.
      std::string tmpl = (std::filesystem::temp_directory_path() / "zarp-models-XXXXXX").string();
      if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      path = tmpl;
      run_python("models " + path.string());
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace zarp::model_runtime::testing
