/*
 * Lists the old folder, picks a target for each entry by its name, renames it there, then tightens
 * each target that received something. A failed rename or tightening goes to the report callback
 * and the remaining work goes on.
 */
#include "website_data.h"

#include <errno.h>

#include <algorithm>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHstsStore = "hsts-storage.sqlite";

// Compares whole path components, not characters: `/a/b/c` lies inside `/a/b`, but `/a/bc` does
// not.
bool inside_or_same(const fs::path& inner, const fs::path& outer) {
  const fs::path a = inner.lexically_normal(), b = outer.lexically_normal();
  auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end_b == b.end();
}

}  // namespace

void move_website_data(const fs::path& from, const WebsiteDataFolders& to, const LineReport& report) {
  std::error_code ec;
  if (from.empty() || inside_or_same(to.data, from) || inside_or_same(to.cache, from) || !fs::is_directory(from, ec))
    return;
  // Names first: the folder changes while its entries move.
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(from, ec)) entries.push_back(entry.path());
  std::vector<fs::path> changed;
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    // A prefix test, so names that continue after `.sqlite` follow the store itself.
    const fs::path& place = name.rfind(kHstsStore, 0) == 0 ? to.cache : to.data;
    const fs::path target = place / name;
    // Looks at the entry itself, not through a link, so even a dangling link in the target counts
    // as present and is not replaced.
    if (fs::exists(fs::symlink_status(target, ec))) continue;  // the new place already has this kind
    if (::rename(entry.c_str(), target.c_str()) != 0) {
      report(format_text(errors::kWebsiteDataNotMoved, {entry.string(), place.string(), os_error_text(errno)}));
      continue;
    }
    if (std::find(changed.begin(), changed.end(), place) == changed.end()) changed.push_back(place);
  }
  // Runs after all the renames, so each tree is walked once however many entries it received.
  for (const fs::path& place : changed) {
    auto narrowed = narrow_tree(place);
    if (!narrowed.ok()) report(format_text(errors::kWebsiteDataNotPrivate, {place.string(), narrowed.error()}));
  }
  fs::remove(from, ec);  // only when empty
}

}  // namespace zarp::shell
