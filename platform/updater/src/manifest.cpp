#include "zarp/updater/manifest.h"

#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {
namespace {

Failure bad(std::string_view why) { return fail(format_text(errors::kBadManifest, {why})); }

// The release for `platform`; a bare reader failure, or kNoRelease (set
// `no_release`) when the platform map lacks it. The platform map is a map, so
// a platform given twice keeps its last entry; the records refuse a member
// given twice.
Result<Release> release_from_value(const Json& json, std::string_view platform, bool& no_release) {
  ZARP_TRY_STATUS(expect_object(json, "struct RemoteRelease"));
  Release r;
  r.version = ZARP_TRY(get_string(json, "version"));
  r.parsed_version = ZARP_TRY(parse_version(r.version));
  r.notes = ZARP_TRY(get_optional<std::string>(json, "notes")).value_or("");
  r.date = ZARP_TRY(get_optional<std::string>(json, "pub_date")).value_or("");

  const Json* platforms = ZARP_TRY(find_record_member(json, "platforms"));
  if (!platforms) return fail(missing_field_text("platforms"));
  ZARP_TRY_STATUS(expect_object(*platforms, "a map of platforms"));
  const Json* entry = find_member(*platforms, platform);
  if (!entry) {
    no_release = true;
    return fail(format_text(errors::kNoRelease, {platform}));
  }
  ZARP_TRY_STATUS(expect_object(*entry, "struct ReleasePlatform"));
  r.url = ZARP_TRY(get_string(*entry, "url"));
  const std::string signature = ZARP_TRY(get_string(*entry, "signature"));
  auto sig_text = base64_decode(signature);
  if (!sig_text) return fail(format_text("signature: {}", {sig_text.error()}));
  r.signature = std::move(sig_text).value();
  return r;
}

}  // namespace

Result<Release> parse_manifest(std::string_view text, std::string_view platform) {
  bool no_release = false;
  auto release = read_json_text<Release>(
      text, [&](const Json& json) { return release_from_value(json, platform, no_release); },
      ReadFailurePosition::none);
  if (!release && !no_release) return bad(release.error());
  return release;
}

}  // namespace zarp::updater
