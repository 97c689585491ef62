/*
 * Fetches one https address into memory with libcurl. https_get sets up the transfer and runs it,
 * while libcurl calls on_write for the body as it arrives. The two share a Transfer on https_get's
 * stack: on_write collects the body there and records why it stopped, and https_get turns that
 * record into the error text.
 */
#include "https_get.h"

#include <algorithm>
#include <memory>

#include "zarp/base/curl_library.h"
#include "zarp/base/errors.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {
namespace {

constexpr long kConnectTimeoutMs = 15000;
constexpr long kMaxRedirects = 5;
// A transfer that moves less than this for this long is cut off.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 30;

struct Transfer {
  CURL* curl = nullptr;
  const GetOptions* options = nullptr;
  std::string body;
  bool started = false;
  bool too_large = false;
  long refused_status = 0;  // a status other than 200: the body is not read
};

// Returning a count other than n makes libcurl abort with a write error, so each refusal first
// sets a field that tells https_get the reason.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->started) {
    t->started = true;
    long status = 0;
    // libcurl does not pass on the bodies of redirects it follows, so this is the status of the
    // final answer.
    curl::opened().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      t->refused_status = status;
      return 0;
    }
    // The length is -1 when the server gave none, which on_start receives as nullopt.
    curl_off_t length = -1;
    curl::opened().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > t->options->max_bytes) {
      t->too_large = true;
      return 0;
    }
    if (t->options->on_start) t->options->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  // The announced length may be absent, so the received bytes are counted too. With a limit of 10,
  // a body of 8 and a chunk of 3 make 11, and the chunk is dropped.
  if (t->body.size() + n > t->options->max_bytes) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  if (t->options->on_chunk) t->options->on_chunk(n);
  return n;
}

}  // namespace

bool is_https_address(std::string_view url) { return url.starts_with("https://") && url.size() > 8; }

Result<std::string> https_get(const std::string& url, const GetOptions& options) {
  if (!is_https_address(url)) return fail(format_text(errors::kInsecureAddress, {url}));
  auto library = curl::library();
  if (!library.ok()) return fail(format_text(errors::kTransferFailed, {url, library.error()}));
  const curl::Library& lib = **library;
  std::unique_ptr<CURL, decltype(lib.easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return fail(format_text(errors::kTransferFailed, {url, "libcurl could not start"}));
  Transfer t{curl.get(), &options, {}, false, false, 0};

  struct curl_slist* headers = nullptr;
  for (const auto& [name, value] : options.headers) headers = lib.slist_append(headers, (name + ": " + value).c_str());
  // libcurl keeps only a pointer to the list, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, decltype(lib.slist_free_all)> header_list(headers, lib.slist_free_all);

  CURL* c = curl.get();
  lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) lib.easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // A shorter total limit also shortens the connection phase: 30000 gives 15000, but 5000 stays
  // 5000.
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectTimeoutMs, options.timeout_ms));
  lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  // Keeps libcurl from using signals, which do not suit worker threads.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Lets error answers reach on_write, so their status can be named in the failure.
  lib.easy_setopt(c, CURLOPT_FAILONERROR, 0L);
  lib.easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  lib.easy_setopt(c, CURLOPT_USERAGENT, "zarp-calendar-updater");
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  char error_buffer[CURL_ERROR_SIZE] = {0};
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);

  CURLcode code = lib.easy_perform(c);
  long status = t.refused_status;
  if (status == 0) lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The recorded reasons come before code, which after a stop by on_write would only say that
  // writing failed.
  if (t.refused_status != 0) return fail(format_text(errors::kHttpStatus, {std::to_string(status), url}));
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return fail(format_text(errors::kTooLarge, {url, std::to_string(options.max_bytes)}));
  if (code != CURLE_OK) {
    std::string why = error_buffer[0] ? std::string(error_buffer) : std::string(lib.easy_strerror(code));
    return fail(format_text(errors::kTransferFailed, {url, why}));
  }
  // Catches a status such as 204, which has no body and so was not seen by on_write.
  if (status != 200) return fail(format_text(errors::kHttpStatus, {std::to_string(status), url}));
  return std::move(t.body);
}

}  // namespace zarp::updater
