#include "zarp/updater/manifest.h"

#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/updater/errors.h"

namespace zarp::updater {
namespace {

Failure bad(std::string_view why) { return fail(format_text(errors::kBadManifest, {why})); }

}  // namespace

Result<Release> parse_manifest(std::string_view text, std::string_view platform) {
  auto json = parse_json(text);
  if (!json) return bad(json.error());
  if (auto s = expect_object(*json, "struct RemoteRelease"); !s) return bad(s.error());
  Release r;
  auto version = get_string(*json, "version");
  if (!version) return bad(version.error());
  r.version = *version;
  auto parsed = parse_version(r.version);
  if (!parsed) return bad(parsed.error());
  r.parsed_version = std::move(parsed).value();
  auto notes = get_optional<std::string>(*json, "notes");
  if (!notes) return bad(notes.error());
  r.notes = notes->value_or("");
  auto date = get_optional<std::string>(*json, "pub_date");
  if (!date) return bad(date.error());
  r.date = date->value_or("");

  const Json* platforms = find_member(*json, "platforms");
  if (!platforms) return bad(missing_field_text("platforms"));
  if (auto s = expect_object(*platforms, "a map of platforms"); !s) return bad(s.error());
  const Json* entry = find_member(*platforms, platform);
  if (!entry) return fail(format_text(errors::kNoRelease, {platform}));
  if (auto s = expect_object(*entry, "struct ReleasePlatform"); !s) return bad(s.error());
  auto url = get_string(*entry, "url");
  if (!url) return bad(url.error());
  r.url = *url;
  auto signature = get_string(*entry, "signature");
  if (!signature) return bad(signature.error());
  auto sig_text = base64_decode(*signature);
  if (!sig_text) return bad(format_text("signature: {}", {sig_text.error()}));
  r.signature = std::move(sig_text).value();
  return r;
}

}  // namespace zarp::updater
