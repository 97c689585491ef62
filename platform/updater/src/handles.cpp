/*
 * Hands out update handles by number from a map that one mutex guards. Ids count upwards, so
 * closing a handle does not free its id for the next.
 */
#include "zarp/updater/handles.h"

namespace zarp::updater {

std::uint64_t add_handle(UpdateHandles& handles, Release release) {
  auto entry = std::make_shared<UpdateHandle>();
  entry->release = std::move(release);
  std::lock_guard lock(handles.mutex);
  const std::uint64_t id = handles.next_id++;
  handles.entries.emplace(id, std::move(entry));
  return id;
}

std::shared_ptr<UpdateHandle> find_handle(UpdateHandles& handles, std::uint64_t id) {
  std::lock_guard lock(handles.mutex);
  auto it = handles.entries.find(id);
  // The caller shares ownership, so close_handle cannot destroy a handle in use.
  return it == handles.entries.end() ? nullptr : it->second;
}

bool close_handle(UpdateHandles& handles, std::uint64_t id) {
  std::lock_guard lock(handles.mutex);
  return handles.entries.erase(id) > 0;
}

}  // namespace zarp::updater
