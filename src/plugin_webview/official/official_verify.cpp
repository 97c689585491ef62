// Whether a catalog or package envelope comes from the official source: the
// size bound before anything is parsed, the envelope, the Ed25519 signature
// over the domain prefix and the payload as it stands, then the document's
// own rules.
#include <set>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/official.h"
#include "zarp/plugin_webview/strict_record.h"

namespace zarp::plugin_webview {
namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_with;

// The tables tie each JSON name to the field it fills. The names are part of the signed format, so
// renaming one makes existing documents unreadable.
constexpr std::array<Member<Envelope>, 2> kEnvelopeMembers{{
    {"payload", Presence::required, read_field<&Envelope::payload>},
    {"signature", Presence::required, read_field<&Envelope::signature>},
}};

constexpr std::array<Member<Release>, 3> kReleaseMembers{{
    {"version", Presence::required, read_field<&Release::version>},
    {"url", Presence::required, read_field<&Release::url>},
    {"sha256", Presence::required, read_field<&Release::sha256>},
}};

Result<Release> read_release(const Json& v) { return read_strict_record(v, "Release", kReleaseMembers); }
Result<std::vector<Release>> read_releases(const Json& v) { return records::read_list<Release, read_release>(v); }

constexpr std::array<Member<Catalog>, 4> kCatalogMembers{{
    {"schemaVersion", Presence::required, read_field<&Catalog::schema_version>},
    {"pluginId", Presence::required, read_field<&Catalog::plugin_id>},
    {"expiresAt", Presence::required, read_field<&Catalog::expires_at>},
    {"releases", Presence::required, read_with<&Catalog::releases, read_releases>},
}};

// Failures from here carry general errors; signed_payload and verify_official_catalog replace them
// with the official codes.
template <typename Record, size_t N>
Result<Record> read_text(std::string_view text, std::string_view name, const std::array<Member<Record>, N>& members) {
  JsonRepeats repeats;
  Json value = ZARP_TRY(parse_json(text, repeats));
  // The scope stays in place until the function returns, so it covers the strict read. It is
  // declared after repeats and so is destroyed before it.
  JsonRepeatsScope scope(repeats);
  return read_strict_record(value, name, members);
}

// The envelope, its signature checked over `prefix` and the payload.
Result<std::string> signed_payload(std::string_view text, std::string_view key, std::string_view prefix) {
  // Tested before the parse, so that an oversized text costs no parsing: 4,198,400 bytes pass and
  // 4,198,401 do not.
  if (text.size() > kMaxEnvelopeBytes) return fail(std::string(errors::kOfficialTooLarge));
  auto envelope = read_envelope(text);
  // Catalogs share this path, so a broken catalog envelope also reports an invalid package.
  if (!envelope.ok()) return fail(std::string(errors::kOfficialInvalidPackage));
  auto signature = base64_decode(envelope->signature);
  if (!signature.ok()) return fail(std::string(errors::kOfficialSignature));
  // The payload is a string inside the envelope and is verified exactly as decoded, never written
  // out again, so its spacing and member order cannot disturb the signature. The two prefixes
  // differ, which keeps a signed package from passing as a catalog.
  std::string message(prefix);
  message += envelope->payload;
  if (!ed25519_verify(key, *signature, message)) return fail(std::string(errors::kOfficialSignature));
  return std::move(envelope->payload);
}

// Both letter cases pass and the text is kept as written, so a later comparison can meet either.
bool is_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool catalog_ok(const Catalog& catalog, std::uint64_t now) {
  if (catalog.schema_version != 1 || catalog.plugin_id != kOfficialPluginId) return false;
  // The first test also keeps the unsigned subtraction from wrapping. With now = 1,000, an expiry
  // of 1,000 is refused, 1,001 to 2,678,401,000 pass, and 2,678,401,001 is too far ahead.
  if (catalog.expires_at <= now || catalog.expires_at - now > kMaxCatalogValidityMs) return false;
  if (catalog.releases.empty() || catalog.releases.size() > 32) return false;
  std::set<std::string_view> versions;
  for (const Release& release : catalog.releases) {
    if (!parse_plugin_version(release.version) || !is_hex64(release.sha256)) return false;
    versions.insert(release.version);
  }
  // Repeated versions collapse in the set: two releases named "1.0.0" leave one entry against two
  // releases, and the catalog is refused. The views point into the catalog, which outlives the
  // set.
  return versions.size() == catalog.releases.size();
}

// The shape only the official countdown has, beyond the package check.
bool official_profile(const Manifest& m) {
  if (m.id != kOfficialPluginId || !parse_plugin_version(m.version)) return false;
  // Vector equality makes the order count as well: the same two permissions the other way round do
  // not match.
  if (m.permissions != std::vector<std::string>{"storage", "ui.desktop"}) return false;
  // The range must be exactly 2 to 2; one from 1 to 3 is refused although it includes 2.
  if (!m.host_api || m.host_api->min != 2 || m.host_api->max != 2) return false;
  return m.contributions && m.contributions->size() == 1 && (*m.contributions)[0].surface == "page";
}

}  // namespace

Result<Envelope> read_envelope(std::string_view text) { return read_text(text, "Envelope", kEnvelopeMembers); }

Result<Catalog> verify_official_catalog(std::string_view text, std::string_view key, std::uint64_t now) {
  // The payload is read only after its signature holds, and signature or size errors pass through
  // unchanged.
  const std::string payload = ZARP_TRY(signed_payload(text, key, kCatalogPrefix));
  auto catalog = read_text(payload, "Catalog", kCatalogMembers);
  if (!catalog.ok()) return fail(std::string(errors::kOfficialInvalidPackage));
  if (!catalog_ok(*catalog, now)) return fail(std::string(errors::kOfficialCatalogInvalid));
  return catalog;
}

Result<DevPackage> verify_official_package(std::string_view text, std::string_view key) {
  const std::string payload = ZARP_TRY(signed_payload(text, key, kPackagePrefix));
  auto package = read_package(payload);
  if (!package.ok()) return fail(std::string(errors::kOfficialInvalidPackage));
  if (!official_profile(package->manifest)) return fail(std::string(errors::kOfficialIncompatible));
  // The manifest's own permissions serve as the granted ones. That works because official_profile
  // has just pinned them to its fixed pair, so the profile test must come first.
  ZARP_TRY(check_package(*package, package->manifest.permissions));
  return package;
}

}  // namespace zarp::plugin_webview
