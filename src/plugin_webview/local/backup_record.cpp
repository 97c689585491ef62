// The record of the installation an official install replaced. Its reader
// accepts members it does not know (a later writer may add some) but never a
// missing or repeated one, and re-proves every row invariant.
#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/plugin_store.h"

namespace zarp::plugin_webview {
namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_with;

constexpr std::size_t kMaxBackupBytes = 2'129'920;  // 2 MiB plus 32 KiB

Result<std::vector<std::string>> read_texts(const Json& v) { return json_as<std::vector<std::string>>(v); }
// Checks only that the value is an object; read_backup has valid_plugin_data judge the contents.
Result<Json> read_object(const Json& v) {
  if (!v.is_object()) return fail(invalid_type_text(v, "a map"));
  return v;
}

constexpr std::array<Member<Backup>, 6> kBackupMembers{{
    {"package", Presence::required, read_with<&Backup::package, read_package_value>},
    {"grants", Presence::required, read_with<&Backup::grants, read_texts>},
    {"digest", Presence::required, read_field<&Backup::digest>},
    {"data", Presence::required, read_with<&Backup::data, read_object>},
    {"revision", Presence::required, read_field<&Backup::revision>},
    {"enabled", Presence::required, read_field<&Backup::enabled>},
}};

// Each way a backup can be unfit ends in this one code, so callers don't learn which check refused
// it.
Failure invalid() { return fail(std::string(errors::kLocalStorageInvalid)); }

}  // namespace

// The size is checked before parsing, so an oversized text costs no parsing work. The row checks
// come after the record is read, since they need its typed values.
Result<Backup> read_backup(std::string_view text) {
  if (text.size() > kMaxBackupBytes) return invalid();
  // Parsing notes repeated members here, and the scope below keeps them at hand while the record
  // is read, so a repeat can be refused.
  JsonRepeats repeats;
  auto value = parse_json(text, repeats);
  if (!value.ok() || !value->is_object()) return invalid();
  JsonRepeatsScope scope(repeats);
  auto backup = records::read_record(*value, "Backup", kBackupMembers);
  if (!backup.ok()) return invalid();
  if (backup->package.manifest.id != kOfficialPluginId) return invalid();
  if (backup->revision > kMaxRevision) return invalid();
  if (!valid_plugin_data(backup->data)) return invalid();
  // The digest is taken over the package encoded anew, not over the stored text, so spacing in the
  // file plays no part. A change to what encode_package writes would make older backups fail here.
  if (text_digest(encode_package(backup->package)) != backup->digest) return invalid();
  return backup;
}

// Writes the members without checking them. The digest is copied as given, so it must already be
// that of the encoded package, or read_backup will refuse the result.
std::string write_backup(const Backup& backup) {
  std::string out = "{\"package\":";
  out += encode_package(backup.package);
  out += ",\"grants\":";
  out += grants_text(backup.grants);
  out += ",\"digest\":";
  records::put_json_string(out, backup.digest);
  out += ",\"data\":";
  out += dump_json(backup.data);
  out += ",\"revision\":" + std::to_string(backup.revision);
  out += ",\"enabled\":";
  out += backup.enabled ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace zarp::plugin_webview
