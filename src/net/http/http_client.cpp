// One exchange per libcurl call; the redirect loop around it is ours (see
// redirects.h), so every hop is checked before anything is sent there.
#include <chrono>
#include <cstdlib>
#include <memory>

#include "address_guard.h"
#include "redirects.h"
#include "transport_failure.h"
#include "zarp/base/ascii.h"
#include "zarp/base/curl_library.h"
#include "zarp/base/encoding.h"
#include "zarp/net/http.h"
#include "zarp/net/net_settings.h"

namespace zarp::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoTransfer = "could not start an HTTP transfer";

struct EasyDeleter {
  void operator()(CURL* c) const { curl::opened().easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl::opened().slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// State shared by the two libcurl callbacks during one exchange. `sink` points into the request,
// which must outlive the transfer.
struct Transfer {
  Reply reply;
  std::size_t body_limit = 0;
  const std::function<bool(const Reply&, std::string_view)>* sink = nullptr;
};

// Body bytes of a 2xx reply go to the sink if there is one; otherwise they collect in the reply up
// to body_limit. With a limit of 10 and 8 bytes held, a chunk of 5 adds 2, sets body_exceeded and
// stops. Filling the limit exactly does not count as exceeding it. Returning anything other than
// `n` makes libcurl end with a write error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (*t->sink && t->reply.status >= 200 && t->reply.status < 300)
    return (*t->sink)(t->reply, std::string_view(data, n)) ? n : 0;
  const size_t room = t->body_limit - t->reply.body.size();
  if (n > room) {
    t->reply.body.append(data, room);
    t->reply.body_exceeded = true;
    return 0;  // stops the transfer; the reply is complete as far as we read it
  }
  t->reply.body.append(data, n);
  return n;
}

// Called once per header line. The status is read here because on_body needs it before the
// transfer ends: "HTTP/1.1 404 Not Found" gives 404 from the three characters after the first
// space. Repeated headers are kept as separate entries in order of arrival, and the blank line at
// the end is skipped for lack of a colon.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->reply.headers.clear();  // an interim reply (100 Continue) came before
    const size_t space = line.find(' ');
    t->reply.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->reply.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return n;
}

bool has_header(const Request& r, std::string_view name) {
  for (const auto& h : r.headers)
    if (ascii_equal_ignoring_case(h.name, name)) return true;
  return false;
}

// A line with a name and nothing after the colon tells libcurl to leave out a header it would add
// itself. If an append fails, the list built so far is kept, so it still has an owner to free it.
HeaderList header_list(const curl::Library& curl, const Request& r) {
  curl_slist* list = nullptr;
  auto add = [&curl, &list](const std::string& line) {
    if (curl_slist* grown = curl.slist_append(list, line.c_str())) list = grown;
  };
  for (const auto& h : r.headers) add(h.name + ": " + h.value);
  // libcurl's own additions that a request did not ask for.
  add("Expect:");
  if (r.body && !has_header(r, "Content-Type")) add("Content-Type:");
  return HeaderList(list);
}

// Never returns less than 1 ms, because libcurl reads a timeout of 0 as no limit. A deadline
// passed 20 ms ago therefore gives 1 and ends quickly.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

// `pinned`: a CURLOPT_RESOLVE entry that fixes where the host connects; a
// guarded request also takes no connect-to mapping.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort->load() ? 1 : 0;
}

// Performs a single exchange without following redirects. A reply of any HTTP status is a success
// here; TransportFailure means that the exchange itself broke off. `keep_connect_to` lets a
// guarded request keep the connect-to mappings, which send asks for when the answers came from the
// test table.
Outcome perform_once(const Request& r, const TransportSettings& transport, Clock::time_point deadline,
                     const std::optional<std::string>& pinned = std::nullopt, bool keep_connect_to = false) {
  auto library = curl::library();
  if (!library.ok()) return TransportFailure{std::string(kNoTransfer) + ": " + library.error(), TransportClass::other};
  const curl::Library& curl = **library;
  std::unique_ptr<CURL, EasyDeleter> handle(curl.easy_init());
  if (!handle) return TransportFailure{kNoTransfer, TransportClass::other};
  CURL* c = handle.get();
  Transfer t;
  t.body_limit = r.body_limit;
  t.sink = &r.body_sink;
  t.reply.url = r.url;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  HeaderList headers = header_list(curl, r);
  HeaderList connect_to;
  for (const auto& entry : r.address_guard && !keep_connect_to ? std::vector<std::string>{} : transport.connect_to) {
    if (curl_slist* grown = curl.slist_append(connect_to.get(), entry.c_str())) {
      // slist_append returns the same head for a list that is not empty. Releasing first keeps
      // reset from freeing the list it is about to own.
      connect_to.release();
      connect_to.reset(grown);
    }
  }

  // Taken from the shared deadline, so time spent on earlier redirects shortens this exchange;
  // connecting may not take longer than what is left.
  const auto total = remaining(deadline);
  curl.easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(total, r.connect_timeout).count()));
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transport.ca_file.empty()) curl.easy_setopt(c, CURLOPT_CAINFO, transport.ca_file.c_str());
  if (connect_to) curl.easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
  HeaderList resolve;
  if (pinned) {
    resolve.reset(curl.slist_append(nullptr, pinned->c_str()));
    // Without the entry libcurl would resolve the name again, so the request fails rather than
    // connect to addresses that were not judged.
    if (!resolve) return TransportFailure{kNoTransfer, TransportClass::other};
    curl.easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
  }
  // Through a proxy the proxy would resolve the name itself and the pin would
  // decide nothing: a guarded request goes to its checked addresses directly.
  if (r.address_guard) curl.easy_setopt(c, CURLOPT_PROXY, "");
  else if (transport.proxy) curl.easy_setopt(c, CURLOPT_PROXY, transport.proxy->c_str());
  // Keeps a proxy's reply to CONNECT away from on_header, where it would be taken for the server's
  // status and headers.
  curl.easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (r.stall_timeout.count() > 0) {
    curl.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds, so the time is rounded up: 1500 ms becomes 2 s, and 1 ms
    // becomes 1 s instead of 0, which would turn the check off.
    curl.easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<int64_t>(1, (r.stall_timeout.count() + 999) / 1000)));
  }
  curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // libcurl decodes before it calls on_body, so body_limit counts decoded bytes.
  curl.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // what libcurl can decode
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  if (r.abort) {
    curl.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl.easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(r.abort.get()));
    curl.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (r.method == "HEAD") {
    curl.easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (r.body) {
    // The size is given explicitly because the body may contain zero bytes. libcurl does not copy
    // the data, so r.body must stay unchanged until the transfer ends.
    curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    curl.easy_setopt(c, CURLOPT_POSTFIELDS, r.body->data());
    // POSTFIELDS makes the request a POST; this changes only the method name, so a PUT still sends
    // the body.
    if (r.method != "POST") curl.easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else if (r.method != "GET") {
    curl.easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }

  CURLcode code = curl.easy_perform(c);
  // Stopping at body_limit is a deliberate end and counts as success. A sink that returned false
  // leaves body_exceeded unset and remains a failure.
  if (code == CURLE_WRITE_ERROR && t.reply.body_exceeded) code = CURLE_OK;
  // Checked before classification, so a cancelled request reports kAborted whatever error libcurl
  // gave. The status is filled in if a response had already begun.
  if (code != CURLE_OK && r.abort && r.abort->load()) {
    TransportFailure failure{std::string(errors::kAborted), TransportClass::other};
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &failure.status);
    return failure;
  }
  if (code != CURLE_OK) {
    long os_errno = 0;
    curl.easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
    const bool https = ascii_lowercase(r.url).starts_with("https:");
    TransportFailure failure = detail::classify_curl_failure(code, error_buffer, os_errno, https);
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &failure.status);
    return failure;
  }
  curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.reply.status);
  return std::move(t.reply);
}

}  // namespace

// Returns the first match, ignoring case. The view points into this Reply and is valid only while
// its headers stay unchanged.
std::optional<std::string_view> Reply::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_equal_ignoring_case(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

// One deadline covers the whole chain of redirects. A guarded request makes a single exchange, and
// a redirect status comes back to the caller as an ordinary reply.
Outcome send(const Request& request) {
  const TransportSettings transport = net_settings().transport;
  const auto deadline = Clock::now() + request.total_timeout;
  if (request.address_guard) {
    auto checked = detail::check_guarded_address(request.url, *request.address_guard, transport.test_resolve);
    if (auto* failure = std::get_if<TransportFailure>(&checked)) return std::move(*failure);
    // One exchange: a redirect would lead to an address nobody checked.
    const auto& pin = std::get<detail::GuardedPin>(checked);
    return perform_once(request, transport, deadline, pin.entry, pin.test_answer);
  }
  Request current = request;
  // `redirects` counts those already followed: with max_redirects at 3, three are followed and a
  // fourth fails. With 0, or when Location is missing, the redirect reply itself is returned.
  for (int redirects = 0;; ++redirects) {
    Outcome outcome = perform_once(current, transport, deadline);
    auto* reply = std::get_if<Reply>(&outcome);
    if (!reply || request.max_redirects <= 0 || !is_redirect_status(reply->status)) return outcome;
    auto location = reply->header("Location");
    if (!location) return outcome;
    if (redirects >= request.max_redirects)
      return TransportFailure{std::string(errors::kTooManyRedirects), TransportClass::other};
    auto target = detail::resolve_location(current.url, *location);
    if (!target)
      return TransportFailure{std::string(errors::kBadRedirect) + std::string(*location), TransportClass::other};
    // The first URL is passed along with the current one, so the rules for a hop can also look at
    // where the chain began.
    current = follow_redirect(current, reply->status, std::move(*target), request.url);
  }
}

// Encodes bytes, not characters: "a b&c" becomes "a+b%26c", and a UTF-8 "é" becomes "%C3%A9". The
// loop takes unsigned char so that bytes above 127 give valid indexes into kHex.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto encode = [](std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
          ch == '_' || ch == '*') {
        out += static_cast<char>(ch);
      } else if (ch == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [name, value] : pairs) {
    // Each pair adds at least "=", so an empty body means the first pair, even if that pair's name
    // and value are both empty.
    if (!body.empty()) body += '&';
    body += encode(name) + "=" + encode(value);
  }
  return body;
}

// Works on its own copy of the request. GET becomes POST, other methods stay, an existing body is
// replaced, and a Content-Type set by the caller is kept.
Outcome send_form(Request request, const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (!has_header(request, "Content-Type"))
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  if (request.method == "GET") request.method = "POST";
  request.body = form_urlencode(pairs);
  return send(request);
}

// The first colon separates the two parts for the receiver, so `user` must not contain one; the
// password may.
std::string basic_authorization(std::string_view user, std::string_view password) {
  std::string pair(user);
  pair += ':';
  pair += password;
  return "Basic " + base64_encode(pair);
}

}  // namespace zarp::net
