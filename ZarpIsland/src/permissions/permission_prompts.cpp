#include "permissions/permission_prompts.h"

#include <QCoreApplication>
#include <QTimer>

#include <thread>

#include "permissions/permission_status.h"

namespace zarp::native_island {

PermissionPrompts::PermissionPrompts(Services services) : services_(std::move(services)) {}

void PermissionPrompts::prompt(const std::string& kind, Reply reply) {
  if (kind == "location") return promptLocation(std::move(reply));
  if (kind == "microphone") return offMain(services_.microphone, std::move(reply));
  reply(3);
}

void PermissionPrompts::promptLocation(Reply reply) {
  // A prompt still waiting completes first, with the status as it stands:
  // its caller frees its context in the completion, so it must get one.
  if (waiting_ && waiting_->reply) {
    Reply older = std::exchange(waiting_->reply, nullptr);
    older(services_.locationNow());
  }
  auto prompt = std::make_shared<Location>();
  prompt->reply = std::move(reply);
  waiting_ = prompt;
  // Precise: a coarse timer may fire up to 5 % early.
  QTimer::singleShot(services_.timeout, Qt::PreciseTimer, this, [this, weak = std::weak_ptr<Location>(prompt)] {
    auto alive = weak.lock();
    if (!alive || !alive->reply) return;
    Reply answer = std::exchange(alive->reply, nullptr);
    answer(services_.locationNow());
  });
  offMain(services_.askLocation, [this, prompt](int32_t status) { finishLocation(prompt, status); });
}

void PermissionPrompts::finishLocation(const std::shared_ptr<Location>& prompt, int32_t status) {
  if (prompt->reply) {
    Reply answer = std::exchange(prompt->reply, nullptr);
    answer(status);
  } else if (status == 1 || status == 2) {
    // Answered after its caller heard the time-out's status.
    services_.report(permission_change_json("location", status));
  }
  if (waiting_ == prompt) waiting_.reset();
}

void PermissionPrompts::offMain(std::function<int32_t()> work, std::function<void(int32_t)> done) {
  QPointer<PermissionPrompts> self(this);
  std::thread([work = std::move(work), done = std::move(done), self] {
    const int32_t status = work();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, done, status] {
      if (self) done(status);
    });
  }).detach();
}

}  // namespace zarp::native_island
