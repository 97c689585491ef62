// A plugin package: its manifest and its script modules, as one JSON
// document. The readers take the document apart, the canonical encoder writes
// the one byte form that the store keeps and the digests cover, and
// check_package decides whether the host runs it with the given grants.
//
// Only two kinds of package pass the check: development packages ("dev."
// identifiers at version "0.0.0-dev") and the official countdown
// ("zarp.countdown" at a release version).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::plugin_webview {

// The plugin API this host speaks; manifests and host commands carry it.
inline constexpr std::uint32_t kPluginApiVersion = 2;

inline constexpr std::string_view kOfficialPluginId = "zarp.countdown";
inline constexpr std::string_view kDevVersion = "0.0.0-dev";
inline constexpr std::size_t kMaxPackageBytes = 2'097'152;  // canonical encoding
inline constexpr std::size_t kMaxFileBytes = 524'288;
inline constexpr std::size_t kMaxFiles = 32;

namespace errors {
inline constexpr std::string_view kInvalidPackage = "plugin_dev_invalid_package";
inline constexpr std::string_view kPackageTooLarge = "plugin_dev_package_too_large";
}  // namespace errors

struct Runtime {
  std::string kind;
  std::string entry;
};

struct HostApi {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

struct Contribution {
  std::string id;
  std::string surface;
  std::string component;
  std::string permission;
  std::vector<std::string> commands;
};

struct Manifest {
  std::string id;
  std::string version;
  std::uint32_t api_version = 0;
  Runtime runtime;
  std::vector<std::string> permissions;
  std::vector<std::string> commands;
  std::optional<HostApi> host_api;                         // absent and null alike
  std::optional<std::vector<Contribution>> contributions;  // an empty list is present
};

struct DevPackage {
  Manifest manifest;
  std::map<std::string, std::string> files;  // path -> text, ascending byte order
};

// From JSON text: a key given twice in one object is refused, except a path
// repeated in `files`, which keeps its later text. Unknown members are refused
// at every level; the failure is the reader's own text (callers map it).
Result<DevPackage> read_package(std::string_view text);
// From a parsed value (a command's argument), by the same schema.
Result<DevPackage> read_package_value(const Json& value);

// Canonical compact JSON: members in their fixed order, absent optionals left
// out, files by path, strings escaped only where JSON must.
std::string encode_package(const DevPackage& package);
// Appends the member "manifest":{...} to an object being written.
void encode_manifest(std::string& out, const Manifest& manifest);
// Appends a JSON array of texts, escaped as the canonical encoding does.
void put_json_texts(std::string& out, const std::vector<std::string>& texts);

// The package digest (64 lowercase hex digits) of a package that the host may
// run with `grants`, or kInvalidPackage / kPackageTooLarge.
Result<std::string> check_package(const DevPackage& package, const std::vector<std::string>& grants);

struct PluginVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  friend auto operator<=>(const PluginVersion&, const PluginVersion&) = default;
};
// Three dot-separated parts of 1 to 8 digits, no leading zero in a longer part.
std::optional<PluginVersion> parse_plugin_version(std::string_view text);

// ASCII letters, digits, ".", "_" and "-".
bool is_name_char(char c);
bool is_name_text(std::string_view text);
// 3 to 160 bytes, ends in ".js", non-empty segments of name characters that
// are neither "." nor "..".
bool is_package_path(std::string_view path);

// The client script the page scheme serves as "/sdk.js"; every package digest
// covers its bytes, so a changed client changes every digest.
std::string_view client_script();

}  // namespace zarp::plugin_webview
