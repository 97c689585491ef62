/*
 * Relays a streamed AI reply from the cloud backend to an event sink and lets its owner cancel it.
 * ai_stream_prepare checks the request body and registers the stream; the guard it returns holds
 * the table slot until it is destroyed. ai_stream_send makes one attempt and passes the reply on
 * as head, chunk and end events, or asks for a retry on a 401. An abort reaches a running stream
 * through a shared flag, while an abort that comes before its stream is remembered so that the
 * later registration can be turned away.
 */
#include "zarp/cloud_auth/ai_stream.h"

#include <map>
#include <mutex>
#include <optional>

#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/backend_attempt.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/db/main_database.h"
#include "zarp/net/http.h"
#include "zarp/services/cancelled_requests.h"

namespace zarp::cloud_auth {

namespace {

// The table is keyed by id alone, so one id cannot run for two owners at the same time; the owner
// is kept to tell whose stream it is.
struct RunningStream {
  std::string owner;
  std::shared_ptr<std::atomic<bool>> cancel;  // null once an abort fired it
};

// Both tables live behind one mutex: they are always used together, in the
// same order, and never across a wait.
struct AiStreamTables {
  std::mutex mutex;
  std::map<std::string, RunningStream> running;
  std::optional<services::CancelledRequests> remembered;  // made at the first early abort
};

AiStreamTables& tables() {
  static AiStreamTables t;
  return t;
}

// The id's fixed length of 36 also keeps the "owner:id" keys below unambiguous when an owner
// contains a colon.
bool valid_caller(const std::string& owner, const std::string& id) {
  return owner.size() <= kAiOwnerLimit && is_cloud_identifier(id);
}

Json head_event(long status, std::string content_type) {
  Json event = Json::object();
  event["type"] = "head";
  event["status"] = status;
  event["content_type"] = std::move(content_type);
  return event;
}

// Each byte becomes a JSON number, so a piece may end in the middle of a UTF-8 character. The cast
// keeps high bytes positive: C3 A9 becomes [195, 169] even where char is signed.
Json chunk_event(std::string_view bytes) {
  Json data = Json::array();
  for (char c : bytes) data.push_back(static_cast<unsigned char>(c));
  Json event = Json::object();
  event["type"] = "chunk";
  event["data"] = std::move(data);
  return event;
}

Json end_event() { return Json{{"type", "end"}}; }

// The reply relayed as it arrives: the head once, then each piece while the
// total stays within the limit.
struct Relay {
  const std::string& owner;
  const AiEventSink& sink;
  std::size_t total = 0;
  bool head_sent = false;
  std::optional<Failure> failure{};

  bool stop(Failure f) {
    failure = std::move(f);
    return false;
  }
  bool head(const net::Reply& reply) {
    if (head_sent) return true;
    head_sent = true;
    if (!sink(head_event(reply.status, visible_content_type(reply)))) return stop(fail(FailureCode::ai_cancelled));
    return true;
  }
  bool piece(std::string_view bytes) {
    if (bytes.empty()) return true;
    // The sum stops at one over the limit instead of overflowing. With a limit of 100 and a total
    // of 90, a piece of 10 gives 100 and passes, while a piece of 11 gives 101 and fails. The min
    // keeps the subtraction from wrapping once total is already over.
    total = bytes.size() > kAiReplyLimit - std::min(total, kAiReplyLimit) ? kAiReplyLimit + 1 : total + bytes.size();
    if (total > kAiReplyLimit) return stop(fail(FailureCode::cloud_reply_too_large));
    if (!sink(chunk_event(bytes))) return stop(fail(FailureCode::ai_cancelled));
    return true;
  }
};

}  // namespace

AiStreamGuard::AiStreamGuard(std::string owner, std::string id, std::shared_ptr<std::atomic<bool>> cancel)
    : owner_(std::move(owner)), id_(std::move(id)), cancel_(std::move(cancel)) {}

AiStreamGuard::~AiStreamGuard() {
  AiStreamTables& t = tables();
  std::lock_guard lock(t.mutex);
  // The owner is compared as well as the id, so only this owner's entry is removed. The mutex is
  // not recursive, so a guard must not be destroyed by code that holds it.
  if (auto it = t.running.find(id_); it != t.running.end() && it->second.owner == owner_) t.running.erase(it);
}

Result<std::unique_ptr<AiStreamGuard>> register_ai_stream(const std::string& owner, const std::string& id) {
  if (!valid_caller(owner, id)) return fail(FailureCode::ai_invalid_request);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  AiStreamTables& t = tables();
  std::lock_guard lock(t.mutex);
  // An abort that arrived first wins over the capacity check, and no slot is taken.
  if (t.remembered && services::take_cancelled_request(*t.remembered, owner + ":" + id))
    return fail(FailureCode::ai_cancelled);
  if (t.running.size() >= kAiStreamLimit || t.running.contains(id)) return fail(FailureCode::ai_busy);
  t.running.emplace(id, RunningStream{owner, cancel});
  return std::make_unique<AiStreamGuard>(owner, id, std::move(cancel));
}

std::size_t running_ai_streams() {
  AiStreamTables& t = tables();
  std::lock_guard lock(t.mutex);
  return t.running.size();
}

Result<Json> cloud_ai_abort(const std::string& owner, const std::string& id) {
  if (!valid_caller(owner, id)) return fail(FailureCode::ai_invalid_request);
  AiStreamTables& t = tables();
  std::lock_guard lock(t.mutex);
  if (auto it = t.running.find(id); it != t.running.end()) {
    // Another owner's stream of the same id goes on.
    if (it->second.owner == owner && it->second.cancel) {
      it->second.cancel->store(true);
      // The guard holds its own reference, so the stream's flag stays alive; a second abort finds
      // null here and does nothing.
      it->second.cancel.reset();
    }
    return Json(nullptr);
  }
  if (!t.remembered) t.remembered.emplace(services::CancelledRequests{kAiRememberedAborts, {}});
  services::remember_cancelled_request(*t.remembered, owner + ":" + id);
  return Json(nullptr);
}

Result<AiStream> ai_stream_prepare(const std::string& owner, const Json& body) {
  if (!body.is_object()) return fail(FailureCode::ai_invalid_request);
  auto id = body.find("requestId");
  if (id == body.end() || !id->is_string() || !is_cloud_identifier(id->get_ref<const std::string&>()))
    return fail(FailureCode::ai_invalid_request);
  auto stream = body.find("stream");
  if (stream == body.end() || !stream->is_boolean() || !stream->get<bool>())
    return fail(FailureCode::ai_invalid_request);
  std::string text = dump_json(body);
  if (text.size() > kAiBodyLimit) return fail(FailureCode::ai_invalid_request);
  // Registration comes last, so a refused body does not take one of the limited slots.
  std::unique_ptr<AiStreamGuard> guard = ZARP_TRY(register_ai_stream(owner, id->get<std::string>()));
  return AiStream{std::move(guard), std::move(text)};
}

Status ai_stream_account_check(const std::string& owner) {
  db::sqlite::Connection conn = ZARP_TRY(open_cloud_database());
  ZARP_TRY_STATUS(ensure_active_owner(conn, owner));
  CloudAccount account = ZARP_TRY(cloud_account_load(conn, owner));
  StoredSession stored = ZARP_TRY(cloud_session_read(account.credential_id));
  if (stored.session.user_id != account.subject) return fail(FailureCode::cloud_invalid_session);
  return ok();
}

Result<std::string> ai_stream_url(const std::string& owner) {
  std::string url;
  {
    db::sqlite::Connection conn = ZARP_TRY(db::db_open());
    CloudAccount account = ZARP_TRY(cloud_account_read(conn, owner));
    url = ZARP_TRY(cloud_fixed_route(account.config.backend_url, kAiChatPath));
  }
  // Opened only for its possible failure; the connection is dropped at once. The scope above has
  // already ended the first one.
  ZARP_TRY(open_cloud_database());
  return url;
}

Result<AiAttempt> ai_stream_send(const std::string& owner, const std::string& url, const AiStream& stream,
                                 const Session& session, bool last, const AiEventSink& sink) {
  net::Request request = cloud_http_request("POST", url, kAiRequestTimeout);
  set_bearer(request, session.access_token);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = stream.body;
  request.abort = stream.guard->cancel();
  // A reply that is not streamed (an error status) is read up to the limit;
  // the reply says whether more followed.
  request.body_limit = kAiReplyLimit;
  Relay relay{owner, sink};
  bool owner_checked = false;
  // Looks up once per attempt whether the owner is still active: at the first piece, or after the
  // send when no piece was streamed.
  auto arrived = [&] {
    if (owner_checked) return true;
    owner_checked = true;
    if (Status active = ensure_still_active(owner); !active.ok()) return relay.stop(active.failure());
    return true;
  };
  request.body_sink = [&](const net::Reply& head, std::string_view piece) {
    if (stream.guard->cancelled()) return false;
    return arrived() && relay.head(head) && relay.piece(piece);
  };
  const net::Outcome outcome = cloud_sender()(request);
  // Cancellation and the relay's own reason are read before the transport result, because stopping
  // the body early may itself surface as a transport failure.
  if (stream.guard->cancelled()) return fail(FailureCode::ai_cancelled);
  if (relay.failure) return *relay.failure;
  if (std::holds_alternative<net::TransportFailure>(outcome)) return fail(FailureCode::cloud_network_error);
  const auto& reply = std::get<net::Reply>(outcome);
  if (!arrived()) return *relay.failure;
  if (reply.status >= 300 && reply.status < 400) return fail(FailureCode::cloud_invalid_reply);
  // A retry is offered only while no event has reached the sink; on the last attempt the 401 is
  // relayed like another status.
  if (reply.status == 401 && !last && !relay.head_sent) return AiAttempt::retry;
  if (!relay.head(reply)) return *relay.failure;
  // The body of a reply that was not streamed (an error status).
  if (!relay.piece(reply.body)) return *relay.failure;
  if (reply.body_exceeded) return fail(FailureCode::cloud_reply_too_large);
  if (!sink(end_event())) return fail(FailureCode::ai_cancelled);
  return AiAttempt::finished;
}

}  // namespace zarp::cloud_auth
