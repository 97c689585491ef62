// The package check: every road that runs or keeps a package goes through
// it with the grants the user gave, and its digest names the exact code (and
// client script) a plugin view runs.
#include <algorithm>
#include <set>

#include "zarp/base/crypto.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {
namespace {

// Decides whether a package may run with the given grants and, if so, computes its digest.
// check_package first applies the rules in valid(), then encodes the package, limits the encoded
// size and hashes the result. A broken rule gives one general error without saying which. The
// version and path parsers at the end are also open to other code through the header.
constexpr std::string_view kDigestPrefix{"zarp-plugin-dev-v1\0", 19};
constexpr std::array<std::string_view, 4> kPermissions{"storage", "ui.desktop", "ui.island", "ui.tray"};
// Compared with the whole path, so "sdk.js" is refused as a package file but "lib/sdk.js" is not.
constexpr std::array<std::string_view, 3> kReservedPaths{"sdk.js", "bootstrap.js", "entry.js"};

bool contains(const auto& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The set holds views into `texts` and drops repeats, so {"a", "b", "a"} gives 2 against 3 and
// fails.
bool unique(const std::vector<std::string>& texts) {
  std::set<std::string_view> seen(texts.begin(), texts.end());
  return seen.size() == texts.size();
}

bool id_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-'; }

bool identity_ok(const Manifest& m) {
  if (m.id.size() >= 4 && m.id.starts_with("dev.")) return m.version == kDevVersion;
  return m.id == kOfficialPluginId && parse_plugin_version(m.version).has_value();
}

// The permission a contribution's surface needs, or empty for an unknown one.
std::string_view permission_of_surface(std::string_view surface) {
  if (surface == "page") return "ui.desktop";
  if (surface == "island") return "ui.island";
  if (surface == "tray") return "ui.tray";
  return {};
}

// Call only when m.contributions is set, since it is dereferenced at once; valid() tests that
// first and has by then checked the manifest's permissions and commands.
bool contributions_ok(const Manifest& m) {
  const std::vector<Contribution>& list = *m.contributions;
  if (list.size() > 3) return false;
  std::set<std::string_view> ids;
  std::set<std::string_view> surfaces;
  for (const Contribution& c : list) {
    ids.insert(c.id);
    surfaces.insert(c.surface);
  }
  if (ids.size() != list.size() || surfaces.size() != list.size()) return false;
  for (const Contribution& c : list) {
    if (c.id.empty() || c.id.size() > 64 || !is_name_text(c.id)) return false;
    if (c.component != "card") return false;
    const std::string_view needed = permission_of_surface(c.surface);
    // An unknown surface yields an empty text. It is refused by itself, because an empty
    // permission would otherwise equal it.
    if (needed.empty() || c.permission != needed) return false;
    if (!contains(m.permissions, c.permission)) return false;
    if (c.commands.size() > 16) return false;
    for (const std::string& command : c.commands)
      if (!contains(m.commands, command)) return false;
  }
  return true;
}

bool valid(const DevPackage& package, const std::vector<std::string>& grants) {
  const Manifest& m = package.manifest;
  if (m.api_version != kPluginApiVersion) return false;
  if (m.runtime.kind != "webview") return false;
  if (m.id.size() < 3 || m.id.size() > 80) return false;
  if (!std::all_of(m.id.begin(), m.id.end(), id_char)) return false;
  if (!identity_ok(m)) return false;
  if (!is_package_path(m.runtime.entry) || !package.files.contains(m.runtime.entry)) return false;
  if (package.files.empty() || package.files.size() > kMaxFiles) return false;
  for (const auto& [path, text] : package.files) {
    if (!is_package_path(path) || contains(kReservedPaths, path) || text.size() > kMaxFileBytes) return false;
  }
  if (m.permissions.size() > 4 || grants.size() > 4) return false;
  if (!unique(m.permissions) || !unique(grants) || !unique(m.commands)) return false;
  if (m.commands.size() > 16) return false;
  for (const std::string& command : m.commands)
    if (command.empty() || command.size() > 64 || !is_name_text(command)) return false;
  for (const std::string& permission : m.permissions)
    if (!contains(kPermissions, permission)) return false;
  // With the next loop this makes permissions and grants the same set, in any order. Permissions
  // {storage, ui.tray} pass with grants {ui.tray, storage}; with only {storage} the next loop
  // fails.
  for (const std::string& grant : grants)
    if (!contains(m.permissions, grant)) return false;
  for (const std::string& permission : m.permissions)
    if (!contains(grants, permission)) return false;
  // An absent range passes; a present one must have both ends equal to kPluginApiVersion, so 1 to
  // 2 is refused although it includes 2.
  if (m.host_api && (m.host_api->min != kPluginApiVersion || m.host_api->max != kPluginApiVersion)) return false;
  if (m.contributions && !contributions_ok(m)) return false;
  return true;
}

}  // namespace

Result<std::string> check_package(const DevPackage& package, const std::vector<std::string>& grants) {
  if (!valid(package, grants)) return fail(std::string(errors::kInvalidPackage));
  const std::string canonical = encode_package(package);
  // Needed besides the per-file limit: four files of 524,288 bytes already reach 2,097,152, and
  // the manifest comes on top.
  if (canonical.size() > kMaxPackageBytes) return fail(std::string(errors::kPackageTooLarge));
  // The prefix is declared with length 19, 18 characters and the zero byte, so the zero is hashed
  // too. Changing any of the three parts or their order changes the digests.
  return sha256_hex_of_parts({kDigestPrefix, canonical, client_script()});
}

std::optional<PluginVersion> parse_plugin_version(std::string_view text) {
  std::array<std::uint32_t, 3> parts{};
  std::size_t part = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // The count is tested before `parts` is written, so a fourth piece cannot run past the array.
    // Eight digits reach at most 99,999,999, which fits in 32 bits. "1.0." fails here on its empty
    // last piece.
    if (part >= 3 || piece.empty() || piece.size() > 8) return std::nullopt;
    if (piece.size() > 1 && piece[0] == '0') return std::nullopt;
    std::uint32_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    parts[part++] = value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Only texts with too few parts, such as "1.0", are refused here.
  if (part != 3) return std::nullopt;
  return PluginVersion{parts[0], parts[1], parts[2]};
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// True for an empty text, so callers that need a name test for emptiness themselves.
bool is_name_text(std::string_view text) { return std::all_of(text.begin(), text.end(), is_name_char); }

bool is_package_path(std::string_view path) {
  if (path.size() < 3 || path.size() > 160 || !path.ends_with(".js")) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // Empty segments cover a leading slash and a double one: "/a.js" and "a//b.js" both fail.
    // Refusing ".." as a whole segment still allows "a..b.js".
    if (segment.empty() || segment == "." || segment == ".." || !is_name_text(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace zarp::plugin_webview
