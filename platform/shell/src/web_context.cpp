/*
 * Sets up storage before WebKit opens it: both folders are made private, earlier data is moved in,
 * and only then is a data manager created on them. If a folder fails, nothing is moved and an
 * ephemeral manager takes over.
 */
#include "web_context.h"

#include <stdio.h>

#include <filesystem>

#include "website_data.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::shell {

namespace fs = std::filesystem;

namespace {

// WebKit's own places for a program without a website data manager of its own.
fs::path default_place(const char* base) {
  // An empty result makes move_website_data return at once. Joined with an empty name, the path
  // would be the user's whole base folder instead of one program's.
  const char* program = g_get_prgname();
  if (program == nullptr || *program == '\0') return {};
  return fs::path(base) / program;
}

WebKitWebContext* in_memory_context() {
  WebKitWebsiteDataManager* memory = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(memory);
  // The context holds its own reference to the manager, so the creating one is dropped.
  g_object_unref(memory);
  return context;
}

}  // namespace

WebKitWebContext* create_web_context(const std::string& data_dir, const std::string& cache_dir) {
  if (data_dir.empty() || cache_dir.empty()) return webkit_web_context_new();
  auto report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  for (const std::string& dir : {data_dir, cache_dir}) {
    auto made = ensure_private_dir(dir);
    if (!made.ok()) {
      report(format_text(errors::kWebsiteDataInMemory, {made.error()}));
      return in_memory_context();
    }
  }
  move_website_data(default_place(g_get_user_data_dir()), {data_dir, cache_dir}, report);
  // Both targets are the cache folder here, so nothing from the old cache lands among the data.
  move_website_data(default_place(g_get_user_cache_dir()), {cache_dir, cache_dir}, report);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

}  // namespace zarp::shell
