// One prompt turn of a set-up protocol session (session/prompt while the
// agent streams its progress), Cursor's variant that holds the end of the
// reply back to catch a lost model connection printed as text, and the
// one-shot client: a whole protocol session for one prompt whose reply text
// is returned.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/agent/acp/connection.h"
#include "zarp/agent/acp/session_setup.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

// Reply text a Cursor turn keeps from the sink until the turn's end.
inline constexpr std::size_t kHoldBackBytes = 512;
inline constexpr std::string_view kCursorSignIn = "cursor_login";

// The text block, then the image blocks as the caller built them.
Json acp_prompt_blocks(std::string_view text, const std::vector<Json>& image_blocks);

// Announces the session, sends session/prompt (held back for Cursor) and
// gives the turn's end after a successful response.
Status acp_prompt_turn(AcpConnection& connection, const AcpClientHooks& hooks, const std::string& session_id,
                       const std::optional<std::string>& auth_method, const Json& prompt_blocks);

// Cursor's hold-back buffer.
struct HoldBack {
  std::string text;
};

// Message text into the buffer, releasing all but the last 512 bytes (cut
// at a character boundary); any other update passes at once.
void acp_buffer_update(HoldBack& buffer, const AcpClientHooks& hooks, const AcpUpdate& update);

// session/prompt with every update going through the hold-back buffer.
Result<Json> acp_prompt_buffered(AcpConnection& connection, const AcpClientHooks& hooks, const Json& params,
                                 HoldBack& buffer);

// Releases the held text; a last line reporting a lost model connection is
// kept back and returned.
std::optional<std::string> acp_flush_reply_tail(HoldBack& buffer, const AcpClientHooks& hooks);

// Where the last line begins and the line ("Error:" ... a lost model
// connection), or nothing.
std::optional<std::pair<std::size_t, std::string>> acp_find_error_line(std::string_view text);

// What the one-shot client needs. The runner has already dropped `model`
// from the options of Cursor, whose model goes on its command line.
struct OnceRequest {
  std::string agent_id;
  std::optional<std::string> auth_method;
  std::filesystem::path folder;  // the runner's fresh private folder
  std::string prompt;
  Json options = Json::object();
  std::vector<Json> image_blocks;
  // Each reply chunk as it arrives (the floating box shows it growing).
  std::function<void(const std::string&)> on_chunk;
  // OpenCode's full model list; opencode_model_list in the program.
  ModelListSource full_model_list = opencode_model_list;
};

// One protocol session with one prompt over the agent's two pipes (both
// owned and closed here): the reply text, every message chunk in arrival
// order; requests of the agent are cancelled.
Result<std::string> acp_once_client(int write_fd, int read_fd, const OnceRequest& request);

}  // namespace zarp::agent::acp
