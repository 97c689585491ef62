// The hosted assistant's chat stream: the front end builds the chat request,
// the core sends it for the named account with its bearer token and relays
// the reply unchanged as "head", "chunk" and "end" events on the caller's
// channel, each piece as it arrives (the reply is never collected). A stream
// is registered by its request id so that an abort finds it, also one that
// arrives before the stream started (remembered for 120 seconds).
//
// The blocking steps are split where the cloud account lock is taken and
// freed, so that the command layer can park between them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_auth/session.h"

namespace zarp::cloud_auth {

inline constexpr std::size_t kAiOwnerLimit = 80;
inline constexpr std::size_t kAiBodyLimit = 262'144;
inline constexpr std::size_t kAiStreamLimit = 16;
inline constexpr std::size_t kAiReplyLimit = 3'145'728;
inline constexpr std::size_t kAiRememberedAborts = 64;
inline constexpr std::chrono::seconds kAiRequestTimeout{210};
inline constexpr const char* kAiChatPath = "/api/v1/ai/chat";

// A registered stream; dropping it unregisters the stream (only an entry of
// its own owner).
class AiStreamGuard {
 public:
  AiStreamGuard(std::string owner, std::string id, std::shared_ptr<std::atomic<bool>> cancel);
  ~AiStreamGuard();
  AiStreamGuard(const AiStreamGuard&) = delete;
  AiStreamGuard& operator=(const AiStreamGuard&) = delete;

  const std::string& owner() const { return owner_; }
  // Set by an abort; the transfer watches it.
  const std::shared_ptr<std::atomic<bool>>& cancel() const { return cancel_; }
  bool cancelled() const { return cancel_->load(); }

 private:
  std::string owner_;
  std::string id_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// AI_INVALID_REQUEST, AI_CANCELLED (an abort came first; it is used up) or AI_BUSY.
Result<std::unique_ptr<AiStreamGuard>> register_ai_stream(const std::string& owner, const std::string& id);

// How many streams are registered now (tests and diagnostics).
std::size_t running_ai_streams();

// The command cloud_ai_abort: ends a running stream of this owner, or
// remembers the abort for a stream not started yet. Null.
Result<Json> cloud_ai_abort(const std::string& owner, const std::string& id);

struct AiStream {
  std::unique_ptr<AiStreamGuard> guard;
  std::string body;  // compact JSON
};

// The body's checks (a valid `requestId`, `stream` true, at most 256 KiB) and
// the registration. Nothing is sent.
Result<AiStream> ai_stream_prepare(const std::string& owner, const Json& body);

// Under the cloud account lock: the database, the active owner, the account
// and its stored session, which must be the account subject's.
Status ai_stream_account_check(const std::string& owner);

// The chat URL on the account's backend (CLOUD_INVALID_ROUTE when it leaves
// the backend's origin); the database checked once more.
Result<std::string> ai_stream_url(const std::string& owner);

// Delivers one event; false when it could not be.
using AiEventSink = std::function<bool(const Json& event)>;

enum class AiAttempt { finished, retry };

// One attempt (the session obtained under the lock): the request sent, the
// reply relayed. `retry` after a 401 when `last` is false (nothing relayed).
Result<AiAttempt> ai_stream_send(const std::string& owner, const std::string& url, const AiStream& stream,
                                 const Session& session, bool last, const AiEventSink& sink);

}  // namespace zarp::cloud_auth
