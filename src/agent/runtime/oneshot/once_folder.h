// The private folder of one one-shot run: made new with mode 0700 (never
// an existing one), removed with everything in it when the holder goes.
#pragma once

#include <filesystem>

#include "zarp/base/result.h"

namespace zarp::agent::oneshot {

class OnceFolder {
 public:
  static Result<OnceFolder> create(const std::filesystem::path& parent);
  OnceFolder(OnceFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  OnceFolder& operator=(OnceFolder&&) = delete;
  ~OnceFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit OnceFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace zarp::agent::oneshot
