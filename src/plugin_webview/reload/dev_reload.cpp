/*
 * Follows a package file on disk and swaps its contents into a development runtime.
 * plugin_dev_watch ties a file to a runtime whose package it matches; reload_pass then compares
 * file signatures, rereads changed files, checks them and asks for a restart. File reads happen
 * with runtimes_mutex released, so both look the entry up again afterwards. A rejected file leaves
 * the current package in place and sets block_reason.
 */
#include "zarp/plugin_webview/dev_reload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include "zarp/plugin_webview/failure_code.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

// Modification time and size stand in for the contents, so an unchanged file costs one stat per
// pass and no read.
FileSignature signature_of(const struct stat& st) {
  return FileSignature{
      std::make_pair(static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)),
      static_cast<std::uint64_t>(st.st_size)};
}

Result<PackageFile> read_now(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_CLOEXEC keeps the
  // descriptor out of programs the host starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return code(errors::kReloadUnreadable);
  struct stat st {};
  // Asks the open descriptor rather than the path, so the type and signature belong to the file
  // that is read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return code(errors::kReloadUnreadable);
  }
  std::string bytes;
  char buffer[65536];
  // Reads at most one buffer past the limit, which is enough to tell a file of exactly the limit
  // from a larger one.
  while (bytes.size() <= kMaxPackageBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return code(errors::kReloadUnreadable);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.size() > kMaxPackageBytes) return code(errors::kPackageTooLarge);
  auto package = read_package(bytes);
  if (!package.ok()) return code(errors::kReloadInvalid);
  // The signature was taken before the read, so a write during it makes the next pass see a
  // change.
  return PackageFile{std::move(*package), signature_of(st)};
}

// Contributions are compared pairwise in order, so reordering them counts as a change. An optional
// part present on one side alone is also a difference, and that test comes before the values are
// read.
bool same_manifest(const Manifest& a, const Manifest& b) {
  auto same_contribution = [](const Contribution& x, const Contribution& y) {
    return x.id == y.id && x.surface == y.surface && x.component == y.component && x.permission == y.permission &&
           x.commands == y.commands;
  };
  if (a.api_version != b.api_version || a.id != b.id || a.version != b.version || a.runtime.kind != b.runtime.kind ||
      a.runtime.entry != b.runtime.entry || a.permissions != b.permissions || a.commands != b.commands)
    return false;
  if (a.host_api.has_value() != b.host_api.has_value()) return false;
  if (a.host_api && (a.host_api->min != b.host_api->min || a.host_api->max != b.host_api->max)) return false;
  if (a.contributions.has_value() != b.contributions.has_value()) return false;
  if (!a.contributions) return true;
  return std::equal(a.contributions->begin(), a.contributions->end(), b.contributions->begin(), b.contributions->end(),
                    same_contribution);
}

// The entry that `plugin_dev_watch` may act on: a development runtime of
// this epoch without binding.
RuntimeEntry* development_runtime(PluginWebviews& host, const std::string& id, std::uint64_t epoch) {
  auto it = host.runtimes.find(id);
  if (it == host.runtimes.end()) return nullptr;
  RuntimeEntry& e = it->second;
  if (e.info.workspace_epoch != epoch || e.binding || e.info.source != "development") return nullptr;
  return &e;
}

// Needs an absolute path whose name ends in lower-case .json with something before the dot:
// /tmp/a.json passes, while a.json, /tmp/.json and /tmp/a.JSON do not.
bool json_file_path(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.substr(dot + 1) == "json";
}

// A missing or special file gives the default signature, so its disappearance is noticed as a
// change too.
FileSignature current_signature(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileSignature{};
  return signature_of(st);
}

}  // namespace

Result<PackageFile> read_package_file(const std::filesystem::path& path) {
  // The detached thread shares ownership of the task, which therefore outlives a timeout here. A
  // future from std::async would wait in its destructor and defeat the limit.
  auto task = std::make_shared<std::packaged_task<Result<PackageFile>()>>([path] { return read_now(path); });
  auto result = task->get_future();
  // A read stuck past the wait is left to end on its own; its result is dropped.
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(3s) != std::future_status::ready) return code(errors::kReloadTimeout);
  return result.get();
}

Result<std::string> check_reload_authority(const RuntimeEntry& entry, const DevPackage& package) {
  if (!same_manifest(entry.package.manifest, package.manifest)) return code(errors::kReloadAuthorityChanged);
  return check_package(package, entry.grants);
}

Status plugin_dev_watch(PluginWebviews& host, std::string_view caller, const std::string& id,
                        const std::optional<std::string>& path, std::uint64_t workspace_epoch) {
  ZARP_TRY_STATUS(development_gate(host, caller));
  {
    std::lock_guard lock(host.runtimes_mutex);
    RuntimeEntry* entry = development_runtime(host, id, workspace_epoch);
    if (entry == nullptr) return code(errors::kSessionClosed);
    // No path means stop following; this needs no file access.
    if (!path) {
      entry->watched_file.reset();
      return ok();
    }
  }
  if (!json_file_path(*path)) return code(errors::kReloadPathInvalid);
  PackageFile file = ZARP_TRY(read_package_file(*path));
  std::lock_guard lock(host.runtimes_mutex);
  // Looked up again because the read may take seconds, during which the runtime can close or
  // change epoch.
  RuntimeEntry* entry = development_runtime(host, id, workspace_epoch);
  if (entry == nullptr) return code(errors::kSessionClosed);
  const std::string digest = ZARP_TRY(check_reload_authority(*entry, file.package));
  // Following starts from a file equal to the running package, so a later signature change means a
  // difference from what runs.
  if (digest != entry->info.digest) return code(errors::kReloadPackageMismatch);
  entry->watched_file = WatchedFile{*path, file.signature};
  return ok();
}

// Works in two steps: copy the followed entries under the lock, then handle each with the lock
// taken just for the swap. A slow file thus does not block bridge requests.
void reload_pass(PluginWebviews& host) {
  if (host.sleeping.load()) return;
  struct Candidate {
    std::string key;
    std::string label;
    std::uint64_t epoch = 0;
    WatchedFile watched;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, e] : host.runtimes) {
      // Blocked runtimes are included, so a corrected file can bring one back.
      if ((e.state == states::kRunning || e.state == states::kBlocked) && e.watched_file)
        candidates.push_back({key, e.label, e.info.workspace_epoch, *e.watched_file});
    }
  }
  for (const Candidate& c : candidates) {
    // Taken before the read: if the file changes after this point, the next pass sees another
    // signature and reads again.
    const FileSignature now = current_signature(c.watched.path);
    if (now == c.watched.signature) continue;
    auto file = read_package_file(c.watched.path);
    {
      std::lock_guard lock(host.runtimes_mutex);
      auto it = host.runtimes.find(c.key);
      if (it == host.runtimes.end()) continue;
      RuntimeEntry& e = it->second;
      // The key may by now belong to a newer runtime, or the runtime may have stopped or follow
      // another file; the result of this read is then dropped.
      if (e.label != c.label || (e.state != states::kRunning && e.state != states::kBlocked) || !e.watched_file ||
          e.watched_file->path != c.watched.path)
        continue;
      // Stored even when the file is rejected, so a bad file is judged once and not again until it
      // changes.
      e.watched_file->signature = now;
      // A failed read becomes a failed digest, so past the check below `file` is known to hold a
      // package.
      Result<std::string> digest =
          file.ok() ? check_reload_authority(e, file->package) : Result<std::string>(file.failure());
      if (!digest.ok()) {
        e.block_reason = std::string(errors::kReloadRejected);
        continue;
      }
      // The file was rewritten with the same contents, so no restart is needed.
      if (*digest == e.info.digest) continue;
      e.package = std::move(file->package);
      e.info.digest = *digest;
      // Blocked stops bridge requests and file serving for the old page, which must not mix with
      // the new package before the restart.
      e.state = states::kBlocked;
      e.block_reason.reset();
    }
    // Runs after the lock scope has ended. The restart gets the epoch copied at the start of the
    // pass.
    publish_plugin_surfaces(host);
    (void)restart_runtime(host, c.key, c.epoch);
  }
}

}  // namespace zarp::plugin_webview
