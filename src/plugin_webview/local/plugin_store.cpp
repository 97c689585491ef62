// The plugin store's connection rules and its operations.
#include <errno.h>
#include <sys/stat.h>

#include "zarp/base/crypto.h"
#include "zarp/base/json_read.h"
#include "zarp/plugin_webview/plugin_store.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Connection;
using db::sqlite::Value;

Failure storage() { return fail(std::string(errors::kLocalStorage)); }

}  // namespace

// Opens a new connection on each call, creating the file if needed. A connection is handed out
// only after the setup statement has run and the file mode is set. Waiting for another writer's
// lock ends after 2 seconds.
Result<Connection> open_plugin_store(const std::filesystem::path& path) {
  db::sqlite::OpenOptions options;
  options.busy_timeout = std::chrono::milliseconds(2000);
  options.default_kind = db::sqlite::BeginKind::deferred;
  options.create = true;
  options.no_follow = true;
  // A path that ends in a slash has no file name and is refused before anything is created.
  if (path.empty() || path.filename().empty()) return storage();
  auto connection = Connection::open(path, options);
  if (!connection.ok()) return storage();
  if (!connection->execute(store_sql::kS1).ok()) return storage();
  int rc = 0;
  // A signal can interrupt the call, in which case it is repeated. Other errors fail the open, so
  // the store is not used with wider rights than read and write for its owner.
  do {
    rc = ::chmod(path.c_str(), 0600);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return storage();
  return connection;
}

// Called before each use of the official tables, often on a store that has them already, so the
// batch must be repeatable.
Status ensure_official_tables(Connection& connection) {
  if (!connection.execute_batch(store_sql::kS2).ok()) return storage();
  return ok();
}

// A deferred transaction takes no lock at its start; SQLite takes the read lock at the first read
// and the write lock at the first write. Contention therefore shows up in a later statement and
// not here.
Result<db::sqlite::Transaction> begin_store_transaction(Connection& connection) {
  auto transaction = connection.begin(db::sqlite::BeginKind::deferred);
  if (!transaction.ok()) return storage();
  return transaction;
}

std::string text_digest(std::string_view text) { return sha256_hex(text); }

// Accepts a JSON array of strings; text such as [1] parses but fails in the conversion.
Result<std::vector<std::string>> parse_grants(std::string_view text) {
  auto value = parse_json(text);
  if (!value.ok()) return value.failure();
  return json_as<std::vector<std::string>>(*value);
}

std::string grants_text(const std::vector<std::string>& grants) {
  std::string out;
  put_json_texts(out, grants);
  return out;
}

// Holds for an object whose keys have 1 to 64 bytes and pass is_name_text. The total size is
// measured on the serialized text, which is what gets stored.
bool valid_plugin_data(const Json& data) {
  if (!data.is_object() || data.size() > kMaxDataMembers) return false;
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it.key().empty() || it.key().size() > 64 || !is_name_text(it.key())) return false;
  }
  return dump_json(data).size() <= kMaxDataBytes;
}

// `revision` is the new number, and the row must still hold the one before it. Writing revision 5
// succeeds only on a row at 4, so of two writers that both start from 4 one gets a conflict.
Status write_plugin_data(const LocalBinding& binding, const Json& data, std::uint64_t revision) {
  Connection connection = ZARP_TRY(open_plugin_store(binding.store_path));
  // Zero has no predecessor: the unsigned subtraction below would wrap to the largest value.
  if (revision == 0 || revision > kMaxRevision) return fail(std::string(errors::kLocalStateConflict));
  const std::string text = dump_json(data);
  auto changed = connection.execute(store_sql::kS8,
                                    {Value{text}, Value{static_cast<std::int64_t>(revision)}, Value{binding.plugin_id},
                                     Value{binding.digest}, Value{static_cast<std::int64_t>(revision - 1)}});
  if (!changed.ok()) return storage();
  // No row matched: the plugin was removed, its package has another digest, or the revision has
  // moved on.
  if (*changed != 1) return fail(std::string(errors::kLocalStateConflict));
  return ok();
}

Status check_official_record(Connection& connection, const DevPackage& package, std::string_view digest) {
  if (package.manifest.id != kOfficialPluginId) return ok();
  return check_official_record(connection, package, digest, official_source());
}

// Verifies the envelope stored under this digest again and compares its package with the given
// one. A row edited in the store fails even if its digest was adapted, because the signed content
// no longer matches. Plugins with another id pass unchecked.
Status check_official_record(Connection& connection, const DevPackage& package, std::string_view digest,
                             const Result<OfficialSource>& source) {
  if (package.manifest.id != kOfficialPluginId) return ok();
  ZARP_TRY_STATUS(ensure_official_tables(connection));
  auto rows = connection.query_all(store_sql::kS12, {Value{std::string(digest)}});
  if (!rows.ok() || rows->empty()) return fail(std::string(errors::kOfficialSignature));
  const Value& column = rows->front().columns.at(0);
  std::string envelope;
  if (const auto* blob = std::get_if<db::sqlite::Blob>(&column)) envelope.assign(blob->begin(), blob->end());
  else if (const auto* text = std::get_if<std::string>(&column)) envelope = *text;
  else return fail(std::string(errors::kOfficialSignature));
  // Looked at after the envelope, so a row without one is reported as a signature failure even
  // when no source is configured.
  if (!source.ok()) return source.failure();
  DevPackage verified = ZARP_TRY(verify_official_package(envelope, source->key));
  // Comparing the encoded texts covers every field that the encoding writes, without a list of
  // fields to keep up to date here.
  if (encode_package(verified) != encode_package(package)) return fail(std::string(errors::kOfficialSignature));
  return ok();
}

// The three deletions share one transaction, so a failure does not leave the plugin half removed.
// Remembered versions stay, and a later install is still measured against them.
Status delete_official_plugin(Connection& connection) {
  ZARP_TRY_STATUS(ensure_official_tables(connection));
  auto transaction = ZARP_TRY(begin_store_transaction(connection));
  const Value id{std::string(kOfficialPluginId)};
  if (!connection.execute(store_sql::kS9, {id}).ok() || !connection.execute(store_sql::kS10, {id}).ok() ||
      !connection.execute(store_sql::kS11).ok())
    return storage();
  if (!transaction.commit().ok()) return storage();
  return ok();
}

}  // namespace zarp::plugin_webview
