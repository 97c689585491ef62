/*
 * Turns preference and agent-session arguments into the JSON the island module takes, and the
 * module's replies into results. For a session, pasted data URLs are decoded and stored as files
 * first, so the module gets paths and not image bytes. Any failure on the way ends the request
 * before the module is called. Both kinds of reply pass through one helper that takes over and
 * releases the module's string.
 */
#include "zarp/island/requests.h"

#include <chrono>
#include <cstdlib>

#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"
#include "zarp/island/bridge.h"
#include "zarp/island/errors.h"
#include "zarp/island/paste_folder.h"
#include "zarp/island/zarp_island.h"

namespace zarp::island {

namespace {

constexpr std::size_t kShortestHeader = 14;  // "data:image/gif"

struct ImageType {
  std::string_view prefix, extension;
};
constexpr ImageType kImageTypes[] = {
    {"data:image/png", "png"},
    {"data:image/jpeg", "jpg"},
    {"data:image/gif", "gif"},
    {"data:image/webp", "webp"},
};

// Absent text becomes an explicit null, so the key is still there.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Reads a JSON reply of the module and releases it.
Result<Json> take_module_reply(char* reply, const char* when_null) {
  // A null reply has nothing to release; the caller's text says what was unavailable.
  if (reply == nullptr) return fail(when_null);
  auto parsed = parse_json(reply);
  // Released before the result is looked at, so a parse failure does not leak the reply.
  zarp_island_free_string(reply);
  if (!parsed.ok()) return parsed.failure();
  return std::move(parsed).value();
}

}  // namespace

Result<Json> preferences_request(const PreferencesArgs& args) {
  Json preferences = Json::object();
  if (args.preferences) {
    if (!args.preferences->is_object()) return fail(errors::kInvalidPreferences);
    preferences = *args.preferences;
  }
  // Written after the copy so that it wins: preferences {"enabled":true} with enabled false gives
  // false.
  if (args.enabled) preferences["enabled"] = *args.enabled;
  Json command = nullptr;
  // A command over the limit is sent as null and does not fail the request.
  if (args.command && args.command->size() <= kMaxCommandBytes) command = *args.command;
  return Json{{"preferences", std::move(preferences)},
              {"reset", args.reset},
              {"previewSound", args.preview_sound},
              {"agentHooks", args.agent_hooks ? Json(*args.agent_hooks) : Json(nullptr)},
              {"command", std::move(command)}};
}

Result<Json> preferences_reply(char* reply) { return take_module_reply(reply, errors::kPreferencesUnavailable); }

Status check_agent_session_args(const AgentSessionArgs& args) {
  const bool known =
      args.command == "read" || args.command == "send" || args.command == "stop" || args.command == "image";
  // The session is measured in bytes, not characters, and command words are case-sensitive.
  if (args.session.empty() || args.session.size() > kMaxSessionBytes || !known)
    return fail(errors::kInvalidSessionRequest);
  return ok();
}

Result<PastedImage> decode_pasted_image(std::string_view data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) return fail(errors::kInvalidImage);
  const std::string_view header = data_url.substr(0, comma);
  if (header.size() < kShortestHeader) return fail(errors::kUnsupportedImage);
  for (const auto& type : kImageTypes) {
    // Only the start is compared, so "data:image/png;base64" matches "data:image/png" and gives
    // "png".
    if (header.substr(0, type.prefix.size()) != type.prefix) continue;
    std::string bytes = ZARP_TRY(base64_decode(data_url.substr(comma + 1)));
    // The limit applies to the decoded bytes; the encoded text is about a third longer.
    if (bytes.size() > kMaxPastedImageBytes) return fail(errors::kImageTooLarge);
    return PastedImage{std::move(bytes), std::string(type.extension)};
  }
  return fail(errors::kUnsupportedImage);
}

Json agent_session_request(const AgentSessionArgs& args, const std::vector<std::string>& image_paths) {
  Json images = Json::array();
  for (const auto& path : image_paths) images.push_back(path);
  return Json{{"command", args.command},
              {"session", args.session},
              {"text", first_scalars(args.text.value_or(""), kMaxSessionText)},
              {"images", std::move(images)},
              {"stamp", optional_text(args.stamp)}};
}

Result<Json> run_agent_session(const AgentSessionArgs& args, const std::filesystem::path& runtime_dir) {
  std::vector<std::string> paths;
  // Images past the limit are dropped without an error.
  const std::size_t count = std::min(args.images.size(), kMaxPastedImages);
  for (std::size_t i = 0; i < count; ++i) {
    PastedImage image = ZARP_TRY(decode_pasted_image(args.images[i]));
    // Opened only after a successful decode, so a request without images creates no folder.
    const auto folder = ZARP_TRY(open_paste_folder(runtime_dir));
    // One sweep per request is enough, before its first file is written.
    if (i == 0) remove_pastes_before(folder, std::filesystem::file_time_type::clock::now() - kPastedImageLifetime);
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The index keeps names apart even if two clock readings are equal. A failure here or in a
    // later decode leaves the files already stored; a later sweep removes them by age.
    const auto path = ZARP_TRY(store_pasted_image(folder, image.bytes, image.extension, i, ns));
    paths.push_back(path.string());
  }
  const std::string text = dump_json(agent_session_request(args, paths));
  return take_module_reply(zarp_island_agent_session(text.c_str()), errors::kIslandUnavailable);
}

}  // namespace zarp::island
