#include "launch.h"

#include "shell_errors.h"
#include "zarp/base/fs.h"

#include <glib.h>

namespace zarp::shell {

std::optional<std::string> launch_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::string(errors::kNoPaths);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  // The program (a browser, a file manager) works for the user: it gets the
  // user's umask back, not the program's private one.
  GSpawnChildSetupFunc user_umask = [](gpointer) { restore_user_umask(); };
  // Without DO_NOT_REAP_CHILD GLib forks twice, so nothing is left to reap.
  if (g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, user_umask, nullptr, nullptr, &error))
    return std::nullopt;
  std::string text = format_text(errors::kLaunchFailed, {argv[0], error->message});
  g_error_free(error);
  return text;
}

}  // namespace zarp::shell
