/*
 * Turns a folder name into a path. resolve_base_dir reads the surroundings only through
 * BaseDirEnv, so the same rules work on the process's environment or on one a caller fills in. An
 * XDG variable is tried first and a default under HOME second; the app names then add the
 * identifier to that base.
 */
#include "base_dirs.h"

#include "path_text.h"
#include "shell_errors.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace zarp::shell {
namespace {

// XDG: an unset, empty or relative value falls back to the default.
std::optional<std::string> xdg(const BaseDirEnv& env, const char* var) {
  auto v = env.getenv(var);
  if (v && path_is_absolute(*v)) return path_normalize(*v);
  return std::nullopt;
}

}  // namespace

BaseDirEnv system_base_dir_env() {
  BaseDirEnv env;
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // Building a std::string from a null pointer is undefined, so unset has to be told apart here.
    if (!v) return std::nullopt;
    return std::string(v);
  };
  env.user_dir = [](std::string_view kind) -> std::optional<std::string> {
    static constexpr std::array<std::pair<std::string_view, GUserDirectory>, 8> kinds{{
        {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"audio", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},
        {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES},
        {"video", G_USER_DIRECTORY_VIDEOS},
    }};
    for (auto [name, dir] : kinds)
      if (name == kind) {
        // GLib owns the returned string, hence the copy. Null means the user has no such folder;
        // the loop then runs out and the result is nullopt, as for an unknown kind.
        const char* path = g_get_user_special_dir(dir);
        if (path) return std::string(path);
      }
    return std::nullopt;
  };
  return env;
}

Result<std::string> resolve_base_dir(std::string_view name, std::string_view identifier, const BaseDirEnv& env) {
  // Called only when a default is needed: with an absolute XDG_DATA_HOME, "data" resolves even
  // without HOME.
  auto home = [&]() -> Result<std::string> {
    auto h = env.getenv("HOME");
    if (!h || h->empty()) return fail(std::string(errors::kNoHome));
    return path_normalize(*h);
  };
  // With HOME=/home/u and XDG_CONFIG_HOME unset or relative, "config" gives /home/u/.config.
  auto under_home = [&](const char* var, const char* fallback) -> Result<std::string> {
    if (auto v = xdg(env, var)) return *v;
    auto h = ZARP_TRY(home());
    return path_join({h, fallback});
  };
  // An error from the base passes through unchanged. For the identifier "org.example.app" and the
  // default data folder, "appLog" gives /home/u/.local/share/org.example.app/logs.
  auto app = [&](Result<std::string> base, const char* extra = "") -> Result<std::string> {
    if (!base) return base;
    return path_join({base.value(), std::string(identifier), extra});
  };
  auto unknown = [&] { return fail(format_text(errors::kUnknownDirectory, {name})); };

  if (name == "home") return home();
  if (name == "data" || name == "localData") return under_home("XDG_DATA_HOME", ".local/share");
  if (name == "config") return under_home("XDG_CONFIG_HOME", ".config");
  if (name == "cache") return under_home("XDG_CACHE_HOME", ".cache");
  // Never fails: a missing or relative TMPDIR gives /tmp, and HOME is not consulted.
  if (name == "temp") return xdg(env, "TMPDIR").value_or("/tmp");
  // The runtime folder has no default, so an unset or relative variable is an error.
  if (name == "runtime") {
    if (auto v = xdg(env, "XDG_RUNTIME_DIR")) return *v;
    return unknown();
  }
  if (name == "appData" || name == "appLocalData") return app(under_home("XDG_DATA_HOME", ".local/share"));
  if (name == "appConfig") return app(under_home("XDG_CONFIG_HOME", ".config"));
  if (name == "appCache") return app(under_home("XDG_CACHE_HOME", ".cache"));
  if (name == "appLog") return app(under_home("XDG_DATA_HOME", ".local/share"), "logs");
  // These names are passed on as kinds, so one added here also needs an entry in
  // system_base_dir_env.
  for (std::string_view kind : {"document", "download", "desktop", "picture", "video", "audio", "public", "template"})
    if (name == kind) {
      if (auto dir = env.user_dir(kind)) return *dir;
      return unknown();
    }
  return unknown();
}

}  // namespace zarp::shell
