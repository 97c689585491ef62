// The official plugin source: the build's origin and verification key, the
// signed envelopes of its catalog and packages, the rule that ties release
// addresses to the origin, and the bounded download. Nothing here keeps
// state; the verifications are pure and run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kOfficialUnconfigured = "plugin_official_unconfigured";
inline constexpr std::string_view kOfficialInvalidOrigin = "plugin_official_invalid_origin";
inline constexpr std::string_view kOfficialNetwork = "plugin_official_network";
inline constexpr std::string_view kOfficialTooLarge = "plugin_official_package_too_large";
inline constexpr std::string_view kOfficialInvalidPackage = "plugin_official_invalid_package";
inline constexpr std::string_view kOfficialSignature = "plugin_official_signature";
inline constexpr std::string_view kOfficialCatalogInvalid = "plugin_official_catalog_invalid";
inline constexpr std::string_view kOfficialIncompatible = "plugin_official_incompatible";
}  // namespace errors

inline constexpr std::size_t kMaxEnvelopeBytes = 4'198'400;            // 4 MiB plus 4 KiB
inline constexpr std::uint64_t kMaxCatalogValidityMs = 2'678'400'000;  // 31 days

// An absolute URL taken apart; the port is filled in from the scheme when the
// text leaves it out.
struct PluginUrl {
  std::string text;  // as normalised by the parser
  std::string scheme;
  std::string host;
  std::string port;
  bool has_port = false;  // written in the text, not filled in from the scheme
  std::string path;       // as written, percent-escapes and all
  bool has_user = false;
  bool has_password = false;
  bool has_fragment = false;
};
// nullopt-like failure (untyped) when the text is no absolute URL.
Result<PluginUrl> parse_plugin_url(std::string_view text);

// The two build settings as texts (empty when the build has no source).
struct OfficialSettings {
  std::string origin;
  std::string key;  // standard base64 of 32 bytes
};
OfficialSettings official_settings();
// The development features build setting (off in the shipped configuration):
// local installs, development sessions and reload.
bool plugin_development_features();

struct OfficialSource {
  PluginUrl origin;
  std::string key;  // 32 raw bytes
};
Result<OfficialSource> official_source_from(const OfficialSettings& settings);
Result<OfficialSource> official_source();

struct Envelope {
  std::string payload;
  std::string signature;
};

struct Release {
  std::string version;
  std::string url;
  std::string sha256;
};

struct Catalog {
  std::uint32_t schema_version = 0;
  std::string plugin_id;
  std::uint64_t expires_at = 0;
  std::vector<Release> releases;
};

// The signed messages begin with these 32 bytes (31 characters and a zero).
inline constexpr std::string_view kPackagePrefix{"zarp-calendar-plugin-package-v1\0", 32};
inline constexpr std::string_view kCatalogPrefix{"zarp-calendar-plugin-catalog-v1\0", 32};

Result<Envelope> read_envelope(std::string_view text);
Result<Catalog> verify_official_catalog(std::string_view text, std::string_view key, std::uint64_t now);
Result<DevPackage> verify_official_package(std::string_view text, std::string_view key);
Result<PluginUrl> check_release_url(const PluginUrl& origin, std::string_view url);

// Blocking (run it on the blocking pool): GET with a 15-second total limit,
// no redirect followed, at most kMaxEnvelopeBytes of body.
Result<std::string> download_official(const std::string& url);

// Wall-clock milliseconds since the Unix epoch; 0 before it.
std::uint64_t now_ms();

}  // namespace zarp::plugin_webview
