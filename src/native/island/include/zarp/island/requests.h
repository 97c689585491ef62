// The texts the core hands to the island for preferences and agent sessions,
// built from the front end's arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::island {

struct PreferencesArgs {
  std::optional<bool> enabled;
  std::optional<Json> preferences;
  bool reset = false;
  bool preview_sound = false;
  std::optional<bool> agent_hooks;
  std::optional<std::string> command;
};

// The IslandPreferencesRequest object; fails when `preferences` is not an object.
Result<Json> preferences_request(const PreferencesArgs& args);

// Turns the module's reply into the command's answer, releasing the text.
Result<Json> preferences_reply(char* reply);

inline constexpr std::size_t kMaxSessionText = 20'000;  // Unicode scalar values
inline constexpr std::size_t kMaxPastedImages = 8;
inline constexpr std::size_t kMaxPastedImageBytes = 20 * 1024 * 1024;

struct AgentSessionArgs {
  std::string command;
  std::string session;
  std::optional<std::string> text;
  std::vector<std::string> images;  // data URLs
  std::optional<std::string> stamp;
};

// The checks that come before any file is written.
Status check_agent_session_args(const AgentSessionArgs& args);

// A pasted image decoded from its data URL: the bytes and the file extension.
struct PastedImage {
  std::string bytes;
  std::string extension;
};
Result<PastedImage> decode_pasted_image(std::string_view data_url);

// The IslandAgentSessionRequest object for stored image paths.
Json agent_session_request(const AgentSessionArgs& args, const std::vector<std::string>& image_paths);

// Stores the (first eight) images in the paste folder inside `runtime_dir`
// and calls the module;
// blocks until the module answers.
Result<Json> run_agent_session(const AgentSessionArgs& args, const std::filesystem::path& runtime_dir);

}  // namespace zarp::island
