// libcurl, opened on first use instead of linked. Debian's libcurl brings
// GnuTLS, LDAP, SASL, SSH and RTMP with it, all bound at load time: linked,
// they cost every start of the program about 20 ms before its own code runs
// (docs/benchmarks.md, "the native start"), though nothing reaches the
// network before the first view shows. The types and constants still come
// from <curl/curl.h>; the calls go through this table.
#pragma once

#include <curl/curl.h>

#include "zarp/base/result.h"

namespace zarp::curl {

// The library's soname: the ABI the declarations of <curl/curl.h> describe.
inline constexpr const char* kLibraryName = "libcurl.so.4";

struct Library {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_free) free;
};

// The library, opened and given curl_global_init once per process (from
// whichever thread asks first); the loader's text when it cannot be opened.
Result<const Library*> library();

// For code that holds something the library made (a handle, a list, a text):
// the library is open then.
const Library& opened();

// A new URL handle; none when the library cannot be opened, as when libcurl
// itself is out of memory. Freed with opened().url_cleanup.
CURLU* new_url();

}  // namespace zarp::curl
