/*
 * Sends one prompt to a session that is already set up and passes on what the agent answers. For
 * one sign-in method the end of the reply is held back, because such an agent may report a lost
 * model connection as a last line of ordinary text; that line is turned into a failure instead of
 * being shown. Other methods stream straight through. A one-shot client builds on the same turn:
 * it opens the connection, sets up the session, collects the text and closes again.
 */
#include "zarp/agent/acp/prompt_turn.h"

#include "zarp/agent/acp/agent_requests.h"
#include "zarp/agent/acp/updates.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::acp {

// The text block comes first, even when the text is empty, and the image blocks follow in their
// given order.
Json acp_prompt_blocks(std::string_view text, const std::vector<Json>& image_blocks) {
  Json blocks = Json::array();
  blocks.push_back({{"type", "text"}, {"text", std::string(text)}});
  for (const Json& block : image_blocks) blocks.push_back(block);
  return blocks;
}

// Keeps roughly the last kHoldBackBytes of text in the buffer and releases what is older. Updates
// that are not text are passed on at once.
void acp_buffer_update(HoldBack& buffer, const AcpClientHooks& hooks, const AcpUpdate& update) {
  const TextChunk* chunk = std::get_if<TextChunk>(&update);
  if (chunk == nullptr) {
    if (hooks.on_update) hooks.on_update(update);
    return;
  }
  buffer.text += chunk->text;
  if (buffer.text.size() <= kHoldBackBytes) return;
  // The cut moves back to the start of a UTF-8 character, so no chunk ends inside one. With "a"
  // followed by a three-byte character and a cut at 2, byte 2 is a continuation byte; the cut
  // becomes 1 and only "a" is released.
  std::size_t cut = buffer.text.size() - kHoldBackBytes;
  while (cut > 0 && (static_cast<unsigned char>(buffer.text[cut]) & 0xC0) == 0x80) --cut;
  if (cut == 0) return;
  std::string released = buffer.text.substr(0, cut);
  buffer.text.erase(0, cut);
  if (hooks.on_update) hooks.on_update(TextChunk{std::move(released)});
}

Result<Json> acp_prompt_buffered(AcpConnection& c, const AcpClientHooks& hooks, const Json& params, HoldBack& buffer) {
  // The same request as acp_request, with every update held back.
  AcpClientHooks held = hooks;
  // Captures buffer and hooks by reference, which is enough because held is used only during the
  // request below.
  held.on_update = [&buffer, &hooks](const AcpUpdate& update) { acp_buffer_update(buffer, hooks, update); };
  return acp_request(c, "session/prompt", params, held);
}

// Returns the offset at which the last non-blank line starts, and that line without surrounding
// white space, if it reports a lost connection. For "Hi\nError: x\n" the newline is at 2, so the
// candidate is "Error: x" at offset 3.
std::optional<std::pair<std::size_t, std::string>> acp_find_error_line(std::string_view text) {
  const std::string trimmed_end = [&] {
    // Unicode white space at the end only: trim both ends, then put the
    // leading part back.
    const std::string both = trim_unicode_space(text);
    if (both.empty()) return std::string();
    // Leading white space is put back so that offsets in the trimmed copy are also valid in text.
    const std::size_t lead = std::string_view(text).find(both);
    return std::string(text.substr(0, lead)) + both;
  }();
  const std::size_t newline = trimmed_end.rfind('\n');
  const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
  std::string_view last(trimmed_end);
  last.remove_prefix(start);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t' || last.front() == '\r')) last.remove_prefix(1);
  if (last.size() >= 6 && last.starts_with("Error:") && is_model_connection_lost(last))
    return std::make_pair(start, std::string(last));
  return std::nullopt;
}

// Must run once the request has ended, because only then is the last line known. Text before an
// error line is still sent; the line itself is returned and not shown. The buffer is empty
// afterwards.
std::optional<std::string> acp_flush_reply_tail(HoldBack& buffer, const AcpClientHooks& hooks) {
  std::string text = std::move(buffer.text);
  buffer.text.clear();
  if (auto found = acp_find_error_line(text)) {
    if (found->first > 0 && hooks.on_update) hooks.on_update(TextChunk{text.substr(0, found->first)});
    return found->second;
  }
  if (!text.empty() && hooks.on_update) hooks.on_update(TextChunk{std::move(text)});
  return std::nullopt;
}

Status acp_prompt_turn(AcpConnection& c, const AcpClientHooks& hooks, const std::string& session_id,
                       const std::optional<std::string>& auth_method, const Json& prompt_blocks) {
  if (hooks.on_update) hooks.on_update(SessionUpdate{session_id});
  Json params = Json::object();
  params["sessionId"] = session_id;
  params["prompt"] = prompt_blocks;
  if (auth_method == kCursorSignIn) {
    HoldBack buffer;
    Result<Json> result = acp_prompt_buffered(c, hooks, params, buffer);
    std::optional<std::string> error_line = acp_flush_reply_tail(buffer, hooks);
    // The tail was flushed first, so held text reaches the user even if the request failed. The
    // request's own failure takes precedence over an error line.
    if (!result.ok()) return std::move(result).failure();
    if (error_line) return fail(std::move(*error_line));
  } else {
    ZARP_TRY(acp_request(c, "session/prompt", params, hooks));
  }
  // Only a turn that succeeded is closed with TurnEnd; the failure paths return before it.
  if (hooks.on_update) hooks.on_update(TurnEnd{});
  return ok();
}

// Returns the whole reply, or only the failure. Chunks already handed to on_chunk are not taken
// back when the turn fails later.
Result<std::string> acp_once_client(int write_fd, int read_fd, const OnceRequest& request) {
  AcpConnection connection(write_fd, read_fd);
  std::string reply;
  AcpClientHooks hooks;
  hooks.on_update = [&](const AcpUpdate& update) {
    const TextChunk* chunk = std::get_if<TextChunk>(&update);
    if (chunk == nullptr) return;
    reply += chunk->text;
    if (request.on_chunk) request.on_chunk(chunk->text);
  };
  hooks.decide_permission = acp_decide_cancelled;

  SessionSetupInput input;
  input.user = SetupUser::one_shot;
  input.agent_id = request.agent_id;
  input.auth_method = request.auth_method;
  input.folder = request.folder;
  // Options that are not a JSON object count as none requested.
  input.requested = request.options.is_object() ? request.options : Json::object();
  input.image_count = request.image_blocks.size();
  input.full_model_list = request.full_model_list;
  Status outcome = [&]() -> Status {
    SessionSetup setup = ZARP_TRY(acp_session_setup(connection, hooks, input));
    return acp_prompt_turn(connection, hooks, setup.session_id, request.auth_method,
                           acp_prompt_blocks(request.prompt, request.image_blocks));
  }();
  acp_close(connection);
  if (!outcome.ok()) return std::move(outcome).failure();
  return reply;
}

}  // namespace zarp::agent::acp
