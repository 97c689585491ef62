#include "zarp/base/curl_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <type_traits>

namespace zarp::curl {
namespace {

Result<const Library*> open_library() {
  // RTLD_LOCAL: nothing else in the process binds to it by accident.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(why != nullptr ? std::string(why) : std::string(kLibraryName));
  }
  static Library table{};
  std::string missing;
  auto bind = [&](auto& entry, const char* name) {
    void* found = ::dlsym(handle, name);
    if (found == nullptr) missing = name;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(found);
  };
  bind(table.global_init, "curl_global_init");
  bind(table.easy_init, "curl_easy_init");
  bind(table.easy_cleanup, "curl_easy_cleanup");
  bind(table.easy_setopt, "curl_easy_setopt");
  bind(table.easy_getinfo, "curl_easy_getinfo");
  bind(table.easy_perform, "curl_easy_perform");
  bind(table.easy_strerror, "curl_easy_strerror");
  bind(table.slist_append, "curl_slist_append");
  bind(table.slist_free_all, "curl_slist_free_all");
  bind(table.url, "curl_url");
  bind(table.url_cleanup, "curl_url_cleanup");
  bind(table.url_get, "curl_url_get");
  bind(table.url_set, "curl_url_set");
  bind(table.free, "curl_free");
  // The library stays open for the life of the process: handles and texts
  // it made may outlive any one caller.
  if (!missing.empty()) return fail(std::string(kLibraryName) + ": " + missing + " missing");
  // Not thread-safe in libcurl itself; the static initialisation in library()
  // runs it once, before any handle exists.
  const CURLcode initialised = table.global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return fail(std::string(kLibraryName) + ": " + table.easy_strerror(initialised));
  return &table;
}

}  // namespace

Result<const Library*> library() {
  static const Result<const Library*> opened = open_library();
  return opened;
}

const Library& opened() {
  auto loaded = library();
  if (!loaded.ok()) std::abort();  // only code holding something the library made calls this
  return **loaded;
}

CURLU* new_url() {
  auto loaded = library();
  return loaded.ok() ? (*loaded)->url() : nullptr;
}

}  // namespace zarp::curl
