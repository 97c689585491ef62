// The official source's settings and the URL rules around it.
#include <chrono>
#include <memory>

#include "zarp/base/ascii.h"
#include "zarp/base/curl_library.h"
#include "zarp/base/encoding.h"
#include "zarp/plugin_webview/official.h"

namespace zarp::plugin_webview {
namespace {

// Lets unique_ptr release the libcurl handle on every return path of parse_plugin_url.
struct UrlDeleter {
  void operator()(CURLU* u) const { curl::opened().url_cleanup(u); }
};

// libcurl allocates the text it hands out, so it is copied and then released with libcurl's own
// free. A part the URL lacks gives nullopt, which callers use to tell absent from present.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl::opened().url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl::opened().free(text);
  return out;
}

}  // namespace

Result<PluginUrl> parse_plugin_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl::new_url());
  if (!url || text.empty()) return fail("not an absolute URL");
  // Any scheme parses, so that a wrong one is told apart from no URL at all.
  if (curl::opened().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(),
                             CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
    return fail("not an absolute URL");
  PluginUrl out;
  out.text = url_part(url.get(), CURLUPART_URL).value_or(std::string(text));
  // Scheme and host are lowercased so that check_release_url can compare them with plain equality.
  out.scheme = ascii_lowercase(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  out.host = ascii_lowercase(url_part(url.get(), CURLUPART_HOST).value_or(""));
  // An https address with no port gives "443" and has_port false; with ":443" written out it gives
  // "443" and true. Both therefore compare as the same origin.
  out.port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  out.has_port = url_part(url.get(), CURLUPART_PORT).has_value();
  out.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  // An empty user name counts as none, but a password counts as soon as the parser reports one,
  // even an empty one.
  out.has_user = !url_part(url.get(), CURLUPART_USER).value_or("").empty();
  out.has_password = url_part(url.get(), CURLUPART_PASSWORD).has_value();
  out.has_fragment = url_part(url.get(), CURLUPART_FRAGMENT).has_value();
  // A file URL without a host gets through the parser and is turned away here.
  if (out.scheme.empty() || out.host.empty()) return fail("not an absolute URL");
  return out;
}

Result<OfficialSource> official_source_from(const OfficialSettings& settings) {
  auto origin = parse_plugin_url(settings.origin);
  // Empty build settings end here, since the parser refuses an empty text. An origin that parses
  // but breaks the rules below gets the other error, so a missing source and a wrong one stay
  // distinct.
  if (!origin.ok()) return fail(std::string(errors::kOfficialUnconfigured));
  if (origin->scheme != "https" || origin->has_user || origin->has_password || origin->has_fragment)
    return fail(std::string(errors::kOfficialInvalidOrigin));
  auto key = base64_decode(settings.key);
  if (!key.ok() || key->size() != 32) return fail(std::string(errors::kOfficialUnconfigured));
  return OfficialSource{std::move(*origin), std::move(*key)};
}

Result<OfficialSource> official_source() { return official_source_from(official_settings()); }

Result<PluginUrl> check_release_url(const PluginUrl& origin, std::string_view url) {
  auto parsed = parse_plugin_url(url);
  if (!parsed.ok()) return fail(std::string(errors::kOfficialInvalidOrigin));
  // The origin's path plays no part. Since official_source_from accepts only https, a match with
  // such an origin also means the release is fetched over https.
  if (parsed->scheme != origin.scheme || parsed->host != origin.host || parsed->port != origin.port)
    return fail(std::string(errors::kOfficialInvalidOrigin));
  if (parsed->has_user || parsed->has_password || parsed->has_fragment)
    return fail(std::string(errors::kOfficialInvalidOrigin));
  return parsed;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge time.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace zarp::plugin_webview
