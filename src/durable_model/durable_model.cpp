/*
 * Sends one model request as a POST and turns the reply into head, chunk and end events.
 * durable_model_request files an abort flag under the request's id, runs model_stream_request
 * without holding the table's mutex and takes the entry out again. durable_model_abort, called
 * meanwhile, sets that flag, or remembers the id when no such request is running. A 2xx body
 * passes piece by piece through ChunkStream, which holds back characters cut in two; an error
 * reply is collected whole, so that the credential can be removed from its text.
 */
#include "zarp/durable_model/durable_model.h"

#include <charconv>

#include "zarp/agent/byok/endpoint.h"
#include "zarp/agent/chatgpt/catalogue.h"
#include "zarp/agent/chatgpt/replies.h"
#include "zarp/base/ascii.h"
#include "zarp/base/command_args.h"
#include "zarp/base/utf8.h"
#include "zarp/net/reply_body.h"

namespace zarp::durable_model {
namespace {

using agent::models::ModelTarget;
using Clock = std::chrono::steady_clock;

bool id_valid(const std::string& id) { return !id.empty() && id.size() <= kMaxIdBytes; }

// The reply headers the adapters read, when their values are plain text.
std::string head_event(const net::Reply& reply) {
  Json headers = Json::object();
  for (const char* name : {"content-type", "x-request-id", "retry-after", "openai-processing-ms"})
    if (auto value = net::response_header_text(reply, name)) headers[name] = *value;
  Json event = Json::object();
  event["type"] = "head";
  event["status"] = reply.status;
  event["headers"] = std::move(headers);
  return dump_json(event);
}

std::string chunk_event(std::string text) {
  Json event = Json::object();
  event["type"] = "chunk";
  event["data"] = std::move(text);
  return dump_json(event);
}

std::string end_event() { return R"({"type":"end"})"; }

// False also when the header is missing, is not a plain decimal number to its last character
// ("12abc") or overflows; ChunkStream's running total then still holds the limit.
bool declares_more_than(const net::Reply& reply, std::size_t limit) {
  auto declared = reply.header("Content-Length");
  if (!declared) return false;
  unsigned long long length = 0;
  auto [end, ec] = std::from_chars(declared->data(), declared->data() + declared->size(), length);
  return ec == std::errc() && end == declared->data() + declared->size() && length > limit;
}

Result<Json> object_value(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "a map"));
  return value;
}

// An object of texts, as name and value pairs in their order.
Result<std::vector<std::pair<std::string, std::string>>> text_pairs(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "a map"));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, text] : value.items()) {
    if (!text.is_string()) return fail(invalid_type_text(text, "a string"));
    pairs.emplace_back(name, text.get<std::string>());
  }
  return pairs;
}

// The body the target receives: its model, the hosted rules, the options.
Result<std::string> prepared_body(const agent::models::ModelPlaces& places, const DurableModelRequest& request,
                                  const ModelTarget& target) {
  if (request.body.size() > kMaxRequestBytes) return fail(errors::kTooLarge);
  auto parsed = parse_json(request.body);
  if (!parsed) return fail(errors::kNotJson);
  Json body = std::move(*parsed);
  if (!body.is_object()) return fail(errors::kNotObject);
  // The caller's own model name is overwritten: what goes out is the model of the resolved target.
  body["model"] = target.model;
  const bool hosted = target.provider == agent::byok::kProviderChatGpt;
  if (hosted) agent::models::hosted_body_prepare(body);
  if (request.model_options) {
    if (hosted) {
      const auto options =
          agent::chatgpt::chatgpt_model_options(places.hosted, agent::chatgpt::chatgpt_settings(), target.model);
      ZARP_TRY_STATUS(agent::models::hosted_apply_model_options(body, options, *request.model_options));
    } else {
      ZARP_TRY_STATUS(
          agent::models::byok_apply_model_options(body, target.base_url, target.model, &*request.model_options));
    }
  }
  return dump_json(body);
}

// The 2xx body as chunks: each frame's text once its characters are whole.
struct ChunkStream {
  const EventSink& sink;
  const std::shared_ptr<const std::atomic<bool>>& abort;
  // Bytes received but not sent yet. Between pieces that is at most three: the start of one
  // character.
  std::string pending{};
  std::size_t total = 0;
  bool head_sent = false;
  // Why the stream itself ended the transfer. An abort leaves it empty, and model_stream_request
  // then reports kCancelled.
  std::optional<Failure> failure{};

  bool send(const std::string& event) {
    auto sent = sink(event);
    if (!sent) failure = std::move(sent).failure();
    return sent.ok();
  }
  // Called for each piece and once more after the transfer, but sends a single event. The declared
  // length is looked at before that, so an overlong reply fails without any event.
  bool head(const net::Reply& reply) {
    if (head_sent) return true;
    if (declares_more_than(reply, kMaxReplyBytes)) {
      failure = fail(errors::kInvalidReply);
      return false;
    }
    head_sent = true;
    return send(head_event(reply));
  }
  bool piece(const net::Reply& reply, std::string_view bytes) {
    if (abort && abort->load()) return false;  // nothing more after an abort
    if (!head(reply)) return false;
    if (total + bytes.size() > kMaxReplyBytes) {
      failure = fail(errors::kInvalidReply);
      return false;
    }
    total += bytes.size();
    pending.append(bytes);
    std::string text;
    // Three cases: all whole, whole but for an unfinished last character, or broken. With "a" E6
    // 97 the tail is 2, so "a" goes out and E6 97 waits; A5 then completes the character.
    if (is_valid_utf8(pending)) {
      text = std::move(pending);
      pending.clear();
    } else if (std::size_t tail = utf8_incomplete_tail(pending); tail > 0) {
      text = pending.substr(0, pending.size() - tail);
      pending.erase(0, pending.size() - tail);
    } else {
      // More bytes would not repair this, so the bad ones are replaced now instead of piling up in
      // pending.
      text = utf8_lossy(pending);
      pending.clear();
    }
    return text.empty() || send(chunk_event(std::move(text)));
  }
};

}  // namespace

// Walks back to the last lead byte and compares the length it promises with the bytes there. For
// "ab" F0 9F 98 the lead lies 3 back and wants 4 bytes, 9F and 98 fit, and "ab" is valid: the
// result is 3.
std::size_t utf8_incomplete_tail(std::string_view bytes) {
  // The second byte of a sequence whose lead limits it (no overlong forms,
  // no surrogates, nothing beyond U+10FFFF).
  auto second_fits = [](unsigned char lead, unsigned char b) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
    return (b & 0xC0) == 0x80;
  };
  // The last sequence's lead byte lies at most three bytes back.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const std::size_t start = bytes.size() - back;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    if ((lead & 0xC0) == 0x80) continue;
    const std::size_t want = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    // Covers the sequence that is already whole (C3 A9 wants 2 and has 2) and, with want 0, ASCII
    // and bytes that cannot lead a sequence, such as FF.
    if (want <= back) return 0;
    for (std::size_t i = 1; i < back; ++i) {
      const auto b = static_cast<unsigned char>(bytes[start + i]);
      if (i == 1 ? !second_fits(lead, b) : (b & 0xC0) != 0x80) return 0;
    }
    // An earlier fault makes the answer 0, so that piece replaces bad bytes rather than waiting.
    return is_valid_utf8(bytes.substr(0, start)) ? back : 0;
  }
  return 0;
}

Result<DurableModelRequest> durable_model_request_from_json(std::string_view command, const Json& arguments) {
  DurableModelRequest request;
  request.id = ZARP_TRY(read_arg<std::string>(command, arguments, "id"));
  request.url = ZARP_TRY(read_arg<std::string>(command, arguments, "url"));
  request.body = ZARP_TRY(read_arg<std::string>(command, arguments, "body"));
  request.model_options = ZARP_TRY(read_optional_arg_with<Json>(command, arguments, "modelOptions", &object_value));
  request.expected = ZARP_TRY(read_optional_arg_with<agent::byok::ByokEndpoint>(command, arguments, "expectedByok",
                                                                                &agent::byok::byok_endpoint_from_json));
  using TextPairs = std::vector<std::pair<std::string, std::string>>;
  auto headers = ZARP_TRY(read_optional_arg_with<TextPairs>(command, arguments, "headers", &text_pairs));
  if (headers) request.headers = std::move(*headers);
  return request;
}

DurableModelRequests& process_durable_model_requests() {
  static DurableModelRequests table;
  return table;
}

Status model_stream_request(const agent::models::ModelPlaces& places, const DurableModelRequest& request,
                            const EventSink& sink, const std::shared_ptr<const std::atomic<bool>>& abort,
                            const StreamLimits& limits) {
  // Taken first, so resolving the target and preparing the body use up the same limit as the
  // transfer.
  const auto deadline = Clock::now() + limits.whole;
  const ModelTarget target =
      ZARP_TRY(agent::models::model_target_resolve(places, request.expected, request.url, false));
  ZARP_TRY_STATUS(agent::byok::byok_expected_check(target.base_url, target.model, request.expected));
  const std::string body = ZARP_TRY(prepared_body(places, request, target));

  net::Request http;
  http.method = "POST";
  http.url = target.url;
  agent::models::model_auth_headers(http.headers, target.provider, target.secret);
  http.headers.push_back({"accept", "text/event-stream, application/json"});
  // Of the caller's headers only anthropic-beta is passed on, and only to that provider; the rest
  // are dropped, so they cannot replace the credential or content type set here.
  if (target.provider == agent::byok::kProviderAnthropic)
    for (const auto& [name, value] : request.headers)
      if (ascii_equal_ignoring_case(name, "anthropic-beta")) http.headers.push_back({"anthropic-beta", value});
  http.headers.push_back({"content-type", "application/json"});
  http.body = body;
  http.connect_timeout = limits.connect;
  http.stall_timeout = limits.stall;
  // What is left of the limit, rounded down; the floor of 1 ms keeps a spent limit from becoming
  // zero or negative.
  http.total_timeout = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                                std::chrono::milliseconds(1));
  // One byte above the allowed 65,536, so that a longer error body shows in the size test below
  // instead of looking complete.
  http.body_limit = kMaxErrorReplyBytes + 1;
  http.abort = abort;
  http.address_guard = target.guard;
  ChunkStream stream{sink, abort};
  http.body_sink = [&stream](const net::Reply& head, std::string_view piece) { return stream.piece(head, piece); };

  const net::Outcome outcome = net::send(http);
  // The order of these checks decides the text: a failed event or an oversized reply first, then
  // the abort, then whatever the client reports.
  if (stream.failure) return *stream.failure;
  if (abort && abort->load()) return fail(errors::kCancelled);
  // A time-out within the last 250 ms counts as the whole limit: with 600 s, one at 599.8 s gives
  // kTimedOut, while one at 300 s goes on to the texts below.
  if (const auto* failure = std::get_if<net::TransportFailure>(&outcome)) {
    // The client ends the transfer at the whole request's limit, give or take
    // its timer's granularity; a stall or connect limit ends it well before.
    if (failure->kind == net::TransportClass::timed_out && Clock::now() + std::chrono::milliseconds(250) >= deadline)
      return fail(errors::kTimedOut);
    if (failure->status != 0) return fail(errors::kInterrupted);
    return fail(agent::models::byok_transport_failure_text(*failure));
  }
  const auto& reply = std::get<net::Reply>(outcome);
  if (reply.status >= 300 && reply.status < 400) return fail(agent::models::errors::kRedirected);
  if (reply.status >= 200 && reply.status < 300) {
    // A 2xx reply without a body gives piece no call, so its head goes out here.
    if (!stream.head(reply)) return *stream.failure;
    // The body ended inside a character, whose bytes are now replaced instead of waiting for more.
    if (!stream.pending.empty() && !stream.send(chunk_event(utf8_lossy(stream.pending)))) return *stream.failure;
    if (!stream.send(end_event())) return *stream.failure;
    return ok();
  }
  if (reply.body_exceeded || reply.body.size() > kMaxErrorReplyBytes) return fail(errors::kErrorTooLarge);
  // Redaction works on the whole text, so a credential split over two frames is still found.
  std::string text = agent::chatgpt::redact_secret(utf8_lossy(reply.body), target.secret);
  ZARP_TRY_STATUS(sink(head_event(reply)));
  if (!text.empty()) ZARP_TRY_STATUS(sink(chunk_event(std::move(text))));
  return sink(end_event());
}

Status durable_model_request(const agent::models::ModelPlaces& places, DurableModelRequests& table,
                             const DurableModelRequest& request, const EventSink& sink, const StreamLimits& limits) {
  if (!id_valid(request.id)) return fail(errors::kBadId);
  auto abort = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(table.mutex);
    // An abort that came first is used up here: the next request with this id runs.
    if (services::take_cancelled_request(table.cancelled, request.id)) return fail(errors::kCancelled);
    if (table.active.contains(request.id)) return fail(errors::kDuplicateId);
    table.active.emplace(request.id, abort);
  }
  // Not under the lock: an abort needs the mutex while the transfer runs, even from within a sink.
  Status outcome = model_stream_request(places, request, sink, abort, limits);
  {
    std::lock_guard lock(table.mutex);
    table.active.erase(request.id);
  }
  // An abort set after the last event still wins over a successful outcome.
  if (abort->load()) return fail(errors::kCancelled);
  return outcome;
}

void durable_model_abort(DurableModelRequests& table, const std::string& id) {
  if (!id_valid(id)) return;
  std::lock_guard lock(table.mutex);
  if (auto it = table.active.find(id); it != table.active.end()) {
    // Fired once; the entry stays until its request removes it.
    if (it->second) {
      it->second->store(true);
      // The request holds its own pointer, so the flag lives on. A second abort finds null and
      // does nothing, and the id still counts as taken.
      it->second.reset();
    }
    return;
  }
  services::remember_cancelled_request(table.cancelled, id);
}

}  // namespace zarp::durable_model
