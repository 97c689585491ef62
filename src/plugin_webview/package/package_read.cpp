// The package readers: one schema for text and for parsed values.
#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/package.h"
#include "zarp/plugin_webview/strict_record.h"

namespace zarp::plugin_webview {
namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_nullable_with;
using records::read_with;

// read_with takes its reader as a template argument, so the conversion needs a named function.
Result<std::vector<std::string>> read_texts(const Json& v) { return json_as<std::vector<std::string>>(v); }

// The array size has to equal the number of rows: an extra row does not compile, but a missing one
// leaves a blank, value-initialised entry at the end. The same holds for the other member tables.
constexpr std::array<Member<Runtime>, 2> kRuntimeMembers{{
    {"kind", Presence::required, read_field<&Runtime::kind>},
    {"entry", Presence::required, read_field<&Runtime::entry>},
}};

constexpr std::array<Member<HostApi>, 2> kHostApiMembers{{
    {"min", Presence::required, read_field<&HostApi::min>},
    {"max", Presence::required, read_field<&HostApi::max>},
}};

constexpr std::array<Member<Contribution>, 5> kContributionMembers{{
    {"id", Presence::required, read_field<&Contribution::id>},
    {"surface", Presence::required, read_field<&Contribution::surface>},
    {"component", Presence::required, read_field<&Contribution::component>},
    {"permission", Presence::required, read_field<&Contribution::permission>},
    {"commands", Presence::required, read_with<&Contribution::commands, read_texts>},
}};

Result<Runtime> read_runtime(const Json& v) { return read_strict_record(v, "Runtime", kRuntimeMembers); }
Result<HostApi> read_host_api(const Json& v) { return read_strict_record(v, "HostApi", kHostApiMembers); }
Result<Contribution> read_contribution(const Json& v) {
  return read_strict_record(v, "Contribution", kContributionMembers);
}
// Each element goes through read_contribution, so one contribution with an extra member refuses
// the whole package.
Result<std::vector<Contribution>> read_contributions(const Json& v) {
  return records::read_list<Contribution, read_contribution>(v);
}

// Row order does not bind the input, whose members may come in any sequence; the canonical order
// is written out in encode_manifest. A member added here must be added there too, or two packages
// that differ only in it would get the same digest. For the two optional rows, null reads as
// absent, while an empty contributions list stays present and is encoded as [].
constexpr std::array<Member<Manifest>, 8> kManifestMembers{{
    {"id", Presence::required, read_field<&Manifest::id>},
    {"version", Presence::required, read_field<&Manifest::version>},
    {"apiVersion", Presence::required, read_field<&Manifest::api_version>},
    {"runtime", Presence::required, read_with<&Manifest::runtime, read_runtime>},
    {"permissions", Presence::required, read_with<&Manifest::permissions, read_texts>},
    {"commands", Presence::required, read_with<&Manifest::commands, read_texts>},
    {"hostApi", Presence::optional, read_nullable_with<&Manifest::host_api, read_host_api>},
    {"contributions", Presence::optional, read_nullable_with<&Manifest::contributions, read_contributions>},
}};

Result<Manifest> read_manifest(const Json& v) { return read_strict_record(v, "Manifest", kManifestMembers); }

// Walked by hand: a path repeated in the text keeps its later text, which is
// what the parsed value already holds.
Result<std::map<std::string, std::string>> read_files(const Json& v) {
  if (!v.is_object()) return fail(invalid_type_text(v, "a map"));
  std::map<std::string, std::string> files;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return fail(invalid_type_text(it.value(), "a string"));
    // The map sorts paths by byte value, and encode_package walks it as it stands, so the order of
    // files in the input never reaches the digest.
    files[it.key()] = it.value().get<std::string>();
  }
  return files;
}

constexpr std::array<Member<DevPackage>, 2> kPackageMembers{{
    {"manifest", Presence::required, read_with<&DevPackage::manifest, read_manifest>},
    {"files", Presence::required, read_with<&DevPackage::files, read_files>},
}};

}  // namespace

Result<DevPackage> read_package_value(const Json& value) {
  return read_strict_record(value, "DevPackage", kPackageMembers);
}

Result<DevPackage> read_package(std::string_view text) {
  JsonRepeats repeats;
  Json value = ZARP_TRY(parse_json(text, repeats));
  // The parsed value holds only one entry for a repeated key, so the repeats noted by parse_json
  // are the only trace of it. The scope must therefore be open before the value is read and stay
  // open until the reader returns.
  JsonRepeatsScope scope(repeats);
  return read_package_value(value);
}

// The expected names are inserted as given, so the caller passes them already quoted and joined.
std::string unknown_field_text(std::string_view key, std::string_view expected) {
  return "unknown field `" + std::string(key) + "`, expected one of " + std::string(expected);
}

}  // namespace zarp::plugin_webview
