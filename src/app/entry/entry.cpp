/*
 * Sorts a process start into one of four routes by its first argument, and lets the environment
 * alter a desktop start. The three sub-commands get the untouched argc and argv, and their result
 * becomes the exit status. On the desktop route, one switch sends the standard streams to log
 * files and another replaces the process with a launcher. The remaining functions ready the
 * descriptors, signals and cache path that later code inherits.
 */
#include "zarp/app/entry/entry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "zarp/app/entry/mcp_entry.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/this_executable.h"
#include "zarp_build_settings.h"

namespace zarp::entry {

Route route_for(const std::vector<std::string>& args) {
  if (args.size() >= 2) {
    if (args[1] == "mcp-external") return Route::mcp_external;
    if (args[1] == "mcp-serve") return Route::mcp_serve;
    if (args[1] == "agent-sign-in") return Route::agent_sign_in;
  }
  return Route::desktop;
}

bool env_switch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

namespace {

Status redirect_one(const char* variable, int target_fd) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return fail(errors::kDevLogPathMissing);
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  // dup2 leaves close-on-exec off on the target, so a program started later inherits the log,
  // while the temporary descriptor is closed.
  int dup_result = ::dup2(fd, target_fd);
  // Saved before close, which may overwrite errno.
  int dup_errno = errno;
  ::close(fd);
  if (dup_result < 0) return fail(os_error_text(dup_errno));
  return ok();
}

void write_stderr_line(const std::string& text) {
  std::string line = text + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

Status redirect_dev_logs() {
  // Standard error moves last: if either step fails, descriptor 2 is still the original and can
  // carry the caller's error line.
  ZARP_TRY_STATUS(redirect_one("ZARP_DEV_STDOUT_PATH", STDOUT_FILENO));
  ZARP_TRY_STATUS(redirect_one("ZARP_DEV_STDERR_PATH", STDERR_FILENO));
  return ok();
}

std::optional<DevLauncher> dev_launcher_for(const std::filesystem::path& executable) {
  // executable -> MacOS-like folder -> Contents -> bundle
  std::filesystem::path level = executable;
  // Three steps up turn "/x/Zarp Calendar Dev.app/Contents/MacOS/zarp" into "/x/Zarp Calendar
  // Dev.app", giving the launcher "/x/zarp-dev-launcher". A path too short for that ends at the
  // root, which is its own parent.
  for (int i = 0; i < 3; ++i) {
    if (!level.has_parent_path() || level.parent_path() == level) return std::nullopt;
    level = level.parent_path();
  }
  if (level.filename() != "Zarp Calendar Dev.app") return std::nullopt;
  return DevLauncher{level.parent_path() / "zarp-dev-launcher", level};
}

void prepare_process() {
  // Ascending order matters: the lower numbers are already taken when fd is opened. A gap left
  // here would go to the next file or socket opened, which would then receive ordinary output.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = ::open("/dev/null", O_RDWR);
      if (opened < 0) std::abort();
      if (opened != fd) {
        // open() returns the lowest free descriptor, which is fd itself here.
        std::abort();
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::pthread_setname_np(::pthread_self(), "main");
}

void prepare_qml_cache_folder() {
  const char* set = std::getenv("QML_DISK_CACHE_PATH");
  if (set != nullptr && *set != '\0') return;
  std::string cache;
  // A relative XDG_CACHE_HOME is ignored, and HOME is tried instead.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    cache = std::string(home) + "/.cache";
  } else {
    return;  // the native module falls back to its own rule
  }
  ::setenv("QML_DISK_CACHE_PATH", (cache + "/" + config::kAppIdentifier + "/qmlcache").c_str(), 1);
}

int dispatch_startup(int argc, char** argv, void (*desktop)(int, char**)) {
  std::vector<std::string> args(argv, argv + argc);
  switch (route_for(args)) {
    case Route::mcp_external: return run_mcp_external(argc, argv);
    case Route::mcp_serve: return run_mcp_serve(argc, argv);
    case Route::agent_sign_in: return run_agent_sign_in(argc, argv);
    case Route::desktop: break;
  }

  // This switch wins when both are set.
  if (env_switch("ZARP_DEV_SYSTEM_LAUNCH")) {
    Status redirected = redirect_dev_logs();
    if (!redirected) {
      write_stderr_line(std::string(errors::kDevLogPrefix) + redirected.error());
      return 1;
    }
  } else if (env_switch("ZARP_DEV_RESILIENT")) {
    if (Result<std::filesystem::path> executable = this_executable(); executable.ok()) {
      if (auto launcher = dev_launcher_for(executable.value())) {
        std::vector<std::string> launcher_args{launcher->launcher.string(), launcher->bundle.string()};
        // The program's own path is dropped: {"zarp", "--x"} becomes {launcher, bundle, "--x"}.
        // The check keeps the range valid when argc is 0.
        launcher_args.insert(launcher_args.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
        std::vector<char*> raw;
        // These pointers refer into launcher_args, which must not change before execv.
        for (auto& a : launcher_args) raw.push_back(a.data());
        raw.push_back(nullptr);
        // The umask survives execv, so it is restored first.
        restore_user_umask();
        ::execv(raw[0], raw.data());
        write_stderr_line(std::string(errors::kDevLauncherPrefix) + os_error_text(errno));
        return 1;
      }
    }
  }

  desktop(argc, argv);
  return 0;
}

}  // namespace zarp::entry
