/*
 * Turns a failed libcurl transfer into a TransportFailure with a class and a text, from the result
 * code, the message, the system error number and whether the address was https. The checks run in
 * a fixed order and the first match decides, so the specific cases come before the general ones.
 * No state is kept between calls.
 */
#include "transport_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "zarp/base/ascii.h"
#include "zarp/base/curl_library.h"

namespace zarp::net::detail {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return ascii_lowercase(haystack).find(ascii_lowercase(needle)) != std::string::npos;
}

bool is_tls_code(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return true;
    default: return false;
  }
}

bool is_io_code(CURLcode code) {
  return code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING ||
         code == CURLE_PARTIAL_FILE;
}

// A TLS stream that the peer or the network cut: reset, abort, or the end of
// data where the protocol expected more.
std::optional<std::string> tls_interruption(CURLcode code, std::string_view detail, long os_errno) {
  if (code != CURLE_SSL_CONNECT_ERROR && !is_io_code(code)) return std::nullopt;
  // The system error number is the firmest sign of a cut; the message and the code are consulted
  // only when it says nothing.
  if (os_errno == ECONNRESET || os_errno == ECONNABORTED || os_errno == EPIPE)
    return std::string(std::strerror(static_cast<int>(os_errno)));
  if (contains(detail, "connection reset")) return std::string(std::strerror(ECONNRESET));
  if (contains(detail, "unexpected eof") || code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE)
    return std::string("unexpected end of file");
  return std::nullopt;
}

}  // namespace

TransportFailure classify_curl_failure(CURLcode code, std::string_view detail, long os_errno, bool https) {
  // An empty message falls back to libcurl's general text for the code.
  std::string text = detail.empty() ? std::string(curl::opened().easy_strerror(code)) : std::string(detail);
  if (code == CURLE_OPERATION_TIMEDOUT) return {std::move(text), TransportClass::timed_out};
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
    return {std::move(text), TransportClass::name_not_resolved};
  // Stands before the connect check because a refused tunnel can also arrive as
  // CURLE_COULDNT_CONNECT.
  if (code == CURLE_PROXY || contains(detail, "CONNECT tunnel failed") || contains(detail, "proxy CONNECT"))
    return {std::move(text), TransportClass::proxy_connect};
  if (code == CURLE_COULDNT_CONNECT) return {std::move(text), TransportClass::connect_failed};
  if (https) {
    // Must precede is_tls_code: CURLE_SSL_CONNECT_ERROR fits both, and a reset during the
    // handshake has to count as io.
    if (auto reason = tls_interruption(code, detail, os_errno))
      return {std::string(errors::kTlsInterrupted) + *reason, TransportClass::io};
    if (is_tls_code(code)) return {std::string(errors::kTlsFailure) + text, TransportClass::other};
  }
  if (is_io_code(code)) return {std::move(text), TransportClass::io};
  return {std::move(text), TransportClass::other};
}

}  // namespace zarp::net::detail
