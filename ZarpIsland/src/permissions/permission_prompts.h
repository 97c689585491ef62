// Asking for a permission. Location: a GeoClue client starts on a worker (its
// agent asks the user); the caller hears the answer, or after the time-out
// the status as it stands, and an answer that comes later goes out as a
// change through the permission callback. Microphone: nothing to ask on this
// desktop, so the status read on a worker. Every other kind: 3 at once.
// Main thread; completions and changes are delivered there.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zarp::native_island {

class PermissionPrompts : public QObject {
 public:
  struct Services {
    // Blocking, on a worker: the location prompt's answer (1, 2, 3, or 0
    // when none came).
    std::function<int32_t()> askLocation;
    // Cheap, on the main thread: the location status as it stands.
    std::function<int32_t()> locationNow;
    // Blocking, on a worker.
    std::function<int32_t()> microphone;
    // A `PermissionChange` text for the permission callback.
    std::function<void(const std::string&)> report;
    std::chrono::milliseconds timeout{10'000};
  };
  using Reply = std::function<void(int32_t)>;

  explicit PermissionPrompts(Services services);
  void prompt(const std::string& kind, Reply reply);

 private:
  struct Location {
    Reply reply;  // cleared once answered
  };
  void promptLocation(Reply reply);
  void finishLocation(const std::shared_ptr<Location>& prompt, int32_t status);
  // Runs `work` on a thread of its own and hands its result to `done` on
  // this object's thread, while this object lives.
  void offMain(std::function<int32_t()> work, std::function<void(int32_t)> done);

  Services services_;
  std::shared_ptr<Location> waiting_;
};

}  // namespace zarp::native_island
