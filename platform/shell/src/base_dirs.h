// The well-known base folders of `plugin:path|resolve_directory`, from the
// XDG variables and the application identifier.
#pragma once

#include "zarp/base/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::shell {

struct BaseDirEnv {
  // Value of an environment variable, nullopt when unset.
  std::function<std::optional<std::string>(const char* name)> getenv;
  // The user's folder of a kind ("document", "download", "desktop", "picture",
  // "video", "audio", "public", "template"); nullopt when the user has none.
  std::function<std::optional<std::string>(std::string_view kind)> user_dir;
};

// The process's own environment and GLib's XDG user folders.
BaseDirEnv system_base_dir_env();

// Names: home, data, localData, config, cache, temp, runtime, appData,
// appLocalData, appConfig, appCache, appLog, document, download, desktop,
// picture, video, audio, public, template.
Result<std::string> resolve_base_dir(std::string_view name, std::string_view identifier, const BaseDirEnv& env);

}  // namespace zarp::shell
