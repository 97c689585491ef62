/*
 * Turns a native notice into a front-end event: the callback takes only the kind from the message,
 * hands a status read to `spawn`, and emits what that read returns. A mutex-guarded slot carries
 * the application and the two functions from set-up to the callback, which gets nothing but the
 * JSON text.
 */
#include "zarp/services/permission_changes.h"

#include <mutex>

#include "zarp/base/json.h"
#include "zarp/base/utf8.h"
#include "zarp/island/zarp_island.h"

namespace zarp::services {

namespace {

struct Slot {
  std::mutex mutex;
  shell::App* app = nullptr;
  PermissionChanges changes;
};

Slot& slot() {
  static Slot s;
  return s;
}

bool known_kind(const std::string& kind) {
  for (auto k : kPermissionKinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

std::string permission_status_text(int status) {
  switch (status) {
    case 0: return "notDetermined";
    case 1: return "granted";
    case 2: return "denied";
    default: return "unknown";
  }
}

void install_permission_callback(shell::App& app, PermissionChanges changes) {
  {
    std::lock_guard lock(slot().mutex);
    if (slot().app != nullptr) return;
    slot().app = &app;
    slot().changes = std::move(changes);
  }
  // Called once the slot is filled and the lock released, so a notice arriving at once finds the
  // application and can take the mutex.
  zarp_permission_install(&permission_callback);
}

extern "C" void permission_callback(const char* json) {
  if (json == nullptr) return;
  shell::App* app = nullptr;
  PermissionChanges changes;
  {
    std::lock_guard lock(slot().mutex);
    app = slot().app;
    changes = slot().changes;
  }
  if (app == nullptr) return;
  auto message = parse_json(utf8_lossy(json));
  if (!message.ok() || !message->is_object()) return;
  auto kind = message->find("kind");
  if (kind == message->end() || !kind->is_string() || !known_kind(kind->get<std::string>())) return;
  // The task may run after this call returns, so it owns copies of the reader and the kind; `app`
  // is a bare pointer and must outlive the task.
  changes.spawn([app, read = changes.read_status, kind = kind->get<std::string>()] {
    if (auto status = read(kind)) app->emit_all("permission-changed", Json{{"kind", kind}, {"status", *status}});
  });
}

}  // namespace zarp::services
