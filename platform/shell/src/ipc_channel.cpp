/*
 * Delivers a command's messages to one page by running small scripts in its web view. send may be
 * called on any thread: it turns each message into a script, queues it and posts a flush, and
 * flush evaluates the batch on the main thread. One posted flush serves every message queued
 * before it runs. The channel holds the application weakly and looks its view up at each flush.
 */
#include "ipc_channel.h"

#include "main_thread.h"
#include "shell_app.h"
#include "zarp/base/json.h"

#include <deque>
#include <mutex>

namespace zarp::shell {
namespace {

class IpcChannel final : public Channel, public std::enable_shared_from_this<IpcChannel> {
 public:
  IpcChannel(std::weak_ptr<ShellApp> app, std::string label, std::uint64_t page, std::uint64_t id)
      : app_(std::move(app)), label_(std::move(label)), page_(page), id_(id) {}

  void send(Json message) override {
    {
      // The index is taken under the lock that orders the queue, so the page
      // sees messages in exactly the order of their indexes.
      std::lock_guard lock(mutex_);
      queue_.push_back("(function(){var z=window.__ZARP_INTERNALS__;if(z&&z.onChannel)z.onChannel(" +
                       std::to_string(id_) + "," + std::to_string(next_index_++) + "," + dump_json(message) +
                       ");})();");
      if (flush_posted_) return;
      flush_posted_ = true;
    }
    // Posted with the lock released: on the main thread post_main runs flush at once, and flush
    // takes the same mutex.
    post_main([self = shared_from_this()] { self->flush(); });
  }

  std::string id() const override { return std::to_string(id_); }

 private:
  void flush() {
    std::deque<std::string> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(queue_);
      flush_posted_ = false;
    }
    auto app = app_.lock();
    auto* entry = app ? app->find(label_) : nullptr;
    // The batch has already left the queue, so messages for a replaced page are dropped here.
    if (!entry || entry->page != page_) return;
    for (const auto& script : batch) evaluate(entry->view, script);
  }

  std::weak_ptr<ShellApp> app_;
  std::string label_;
  std::uint64_t page_;
  std::uint64_t id_;
  std::mutex mutex_;
  std::deque<std::string> queue_;
  std::uint64_t next_index_ = 0;
  bool flush_posted_ = false;
};

}  // namespace

std::shared_ptr<Channel> make_ipc_channel(std::weak_ptr<ShellApp> app, std::string webview_label, std::uint64_t page,
                                          std::uint64_t id) {
  return std::make_shared<IpcChannel>(std::move(app), std::move(webview_label), page, id);
}

}  // namespace zarp::shell
