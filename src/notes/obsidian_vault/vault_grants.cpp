/*
 * Keeps the list of granted vault folders, as a JSON array of paths in one file, and checks roots
 * against it. The file is read once, on first use, into cache_, which mutex_ guards. From then on
 * checks use the cache, and a new grant is written to the file before it enters the cache.
 * vault_grant_store hands out one store for the whole process.
 */
#include "zarp/obsidian_vault/vault_grants.h"

#include <atomic>
#include <memory>

#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/db/main_database.h"
#include "zarp/obsidian_vault/vault_errors.h"

namespace zarp::obsidian_vault {

namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kMaxGrantsFileBytes = 16u << 20;

// Byte-equal, or the same sequence of components (/a/b, /a/b/ and /a//b are one folder).
bool same_path(const stdfs::path& a, const stdfs::path& b) {
  if (a.native() == b.native()) return true;
  auto components = [](const stdfs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p)
      if (!part.empty() && part != "/") out.push_back(part.string());
    return out;
  };
  // Absoluteness is compared apart because the root component was dropped above: without it, /a/b
  // would equal a/b.
  return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

}  // namespace

std::string grants_file_text(const std::vector<stdfs::path>& roots) {
  if (roots.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    out += "  " + dump_json(Json(roots[i].string()));
    out += i + 1 < roots.size() ? ",\n" : "\n";
  }
  return out + "]";
}

// The caller must hold mutex_.
void VaultGrantStore::load_locked() {
  if (cache_) return;
  // The cache is set before the file is read, so a missing, oversized or malformed file counts as
  // an empty list and is not read again.
  cache_.emplace();
  auto text = read_file(file_, kMaxGrantsFileBytes);
  if (!text.ok()) return;
  auto json = parse_json(*text);
  if (!json.ok() || !json->is_array()) return;
  std::vector<stdfs::path> roots;
  for (const auto& item : *json) {
    if (!item.is_string()) return;  // the whole file counts as no grants
    roots.emplace_back(item.get<std::string>());
  }
  *cache_ = std::move(roots);
}

Result<stdfs::path> VaultGrantStore::check_vault_root(const std::string& root) {
  if (root.empty() || root.front() != '/') return fail(errors::kRootNotFound);
  std::error_code ec;
  // Links are resolved before the comparison, so a link to a granted folder passes and callers go
  // on with the canonical path.
  stdfs::path canonical = stdfs::canonical(root, ec);
  if (ec || !stdfs::is_directory(canonical, ec)) return fail(errors::kRootNotFound);
  std::lock_guard lock(mutex_);
  load_locked();
  for (const auto& granted : *cache_)
    if (same_path(granted, canonical)) return canonical;
  return fail(errors::kRootNotGranted);
}

Status VaultGrantStore::add_vault_grant(const stdfs::path& canonical_root) {
  std::lock_guard lock(mutex_);
  load_locked();
  for (const auto& granted : *cache_)
    if (same_path(granted, canonical_root)) return ok();
  // The change is made on a copy, so a failed save leaves the cache as it was and no grant exists
  // in memory only.
  std::vector<stdfs::path> next = *cache_;
  next.push_back(canonical_root);
  if (!ensure_private_dir(file_.parent_path()).ok()) return fail(errors::kGrantNotSaved);
  if (!write_file_atomic(file_, grants_file_text(next)).ok()) return fail(errors::kGrantNotSaved);
  cache_ = std::move(next);
  return ok();
}

// The store is not freed once installed, so the pointer stays valid for the life of the process. A
// failure to find the data folder is not remembered, and the next call tries again.
Result<VaultGrantStore*> vault_grant_store() {
  static std::atomic<VaultGrantStore*> installed{nullptr};
  if (auto* store = installed.load()) return store;
  auto data_dir = db::app_support_dir();
  if (!data_dir.ok()) return fail(errors::kGrantNotSaved);
  auto made = std::make_unique<VaultGrantStore>(*data_dir / kGrantsFileName);
  VaultGrantStore* expected = nullptr;
  // Two threads racing on first use keep whichever store came first; the other is dropped.
  if (installed.compare_exchange_strong(expected, made.get())) return made.release();
  // The failed exchange has put the winner's pointer into expected.
  return expected;
}

}  // namespace zarp::obsidian_vault
