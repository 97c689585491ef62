// Update handles that the front end holds between check, download and
// install: one per found release, released with `plugin:resources|close`.
// Thread-safe: the operations run on worker threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/updater/manifest.h"

namespace zarp::updater {

struct UpdateHandle {
  Release release;
  std::mutex mutex;  // guards the fields below
  bool downloading = false;
  std::optional<std::string> program;  // verified and decompressed, once downloaded
};

struct UpdateHandles {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::shared_ptr<UpdateHandle>> entries;
};

std::uint64_t add_handle(UpdateHandles& handles, Release release);
std::shared_ptr<UpdateHandle> find_handle(UpdateHandles& handles, std::uint64_t id);
// False when no such handle exists. A download still running keeps its
// entry alive until it ends; its result is then dropped.
bool close_handle(UpdateHandles& handles, std::uint64_t id);

}  // namespace zarp::updater
