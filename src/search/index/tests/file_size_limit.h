// A cap on the size of every file the test process writes, to play a full
// disk under the index's writes.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace zarp::search_index::testing {

// Holds every file of the process below `bytes`: writes that would grow a
// file past it fail with EFBIG (the signal that would kill the process is
// ignored) until the limit is lifted or goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_handler_;
  bool lifted_ = false;
};

// The size of the largest file below `folder`.
inline rlim_t largest_file(const std::filesystem::path& folder) {
  rlim_t largest = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) largest = std::max<rlim_t>(largest, entry.file_size());
  return largest;
}

}  // namespace zarp::search_index::testing
