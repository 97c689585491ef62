/*
 * Stores quantized chunk vectors in one SQLite file per owner and mirrors a single space of it in
 * memory. Loading creates the tables and fills the maps. After that a change goes to the file
 * first, through a connection, and then to the maps through the remember and forget functions,
 * which never touch the file. Chunks refer to vectors by hash, so items with equal hashes share
 * one vector. Nothing here takes a lock: callers that share a store must hold its mutex.
 */
#include "zarp/semantic_search/vector_store.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zarp/base/crypto.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/semantic_search/errors.h"
#include "zarp/semantic_search/model.h"

namespace zarp::semantic_search {

namespace sql = db::sqlite;

namespace {

constexpr std::string_view kProvider = "local";
constexpr std::string_view kChunking = "chunk-v1";
constexpr std::string_view kCreateChunks =
    "CREATE TABLE IF NOT EXISTS chunks (space TEXT NOT NULL, key TEXT NOT NULL, idx INTEGER NOT NULL, hash TEXT NOT "
    "NULL, PRIMARY KEY (space, key, idx))";
constexpr std::string_view kCreateVectors =
    "CREATE TABLE IF NOT EXISTS vectors (space TEXT NOT NULL, hash TEXT NOT NULL, vector BLOB NOT NULL, PRIMARY KEY "
    "(space, hash))";

Failure store_failure(const std::string& text) { return fail(std::string(errors::kStorePrefix) + text); }

// Refuses ':' and '@' among others, because make_vector_space uses them as separators.
bool is_space_part(std::string_view text) {
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_'))
      return false;
  return true;
}

Result<sql::Connection> open_file(const std::filesystem::path& path) {
  // Made private before SQLite opens it: its journal files take its mode.
  int err = 0;
  if (!create_private_file(path, &err).ok()) return store_failure(os_error_text(err));
  sql::OpenOptions options;
  options.create = true;
  auto connection = sql::Connection::open(path, options);
  if (!connection.ok()) return store_failure(connection.error());
  return connection;
}

}  // namespace

// Joins the parts as provider:model@revision:dimension:chunking, so "local", "m", "r1", 8 and "c"
// give "local:m@r1:8:c". A change in one of the parts gives another space, whose rows are kept
// apart from the old ones.
Result<std::string> make_vector_space(std::string_view provider, std::string_view model, std::string_view revision,
                                      int dimension, std::string_view chunking) {
  if (!is_space_part(provider) || !is_space_part(model) || !is_space_part(revision))
    return fail(std::string(errors::kInvalidSpace));
  return std::string(provider) + ":" + std::string(model) + "@" + std::string(revision) + ":" +
         std::to_string(dimension) + ":" + std::string(chunking);
}

std::string vector_space_id() {
  // Built once, at the first call. Taking value() without a check relies on the constants passing
  // is_space_part.
  static const std::string space =
      make_vector_space(kProvider, kShortModelName, kShortRevision, kDimension, kChunking).value();
  return space;
}

std::vector<std::int8_t> quantize_vector(const std::vector<float>& vector) {
  std::vector<std::int8_t> out;
  out.reserve(vector.size());
  for (float x : vector) {
    // std::clamp would let NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(x)) {
      out.push_back(0);
      continue;
    }
    const double scaled = std::round(static_cast<double>(x) * 127.0);  // halves away from zero
    // Clamped while still a double, since casting a value outside the int8 range is undefined. The
    // result stays within -127 to 127, so -128 is never produced and the range is symmetric.
    out.push_back(static_cast<std::int8_t>(std::clamp(scaled, -127.0, 127.0)));
  }
  return out;
}

std::filesystem::path vector_store_path(const std::filesystem::path& data_folder, std::string_view owner) {
  // Hashing gives a folder name of fixed length and plain hex digits, whatever characters the
  // owner contains.
  return data_folder / kVectorsFolder / kVectorsLayout / sha256_hex(owner).substr(0, 24) / kVectorsFile;
}

Result<std::unique_ptr<VectorStore>> load_vector_store(const std::filesystem::path& path, const std::string& space) {
  // Checked before the file is created, so a refused path leaves nothing on disk.
  if (!is_valid_utf8(path.native())) return fail(std::string(errors::kStorePath));
  sql::Connection connection = ZARP_TRY(open_file(path));
  auto store = std::make_unique<VectorStore>(space, path);
  auto step = [](auto result) -> Status {
    if (!result.ok()) return store_failure(result.error());
    return ok();
  };
  ZARP_TRY_STATUS(step(connection.execute(kCreateChunks)));
  ZARP_TRY_STATUS(step(connection.execute(kCreateVectors)));
  // Rows whose columns are not of the expected types are skipped.
  auto pairs = [&](std::string_view sql_text) { return connection.query_all(sql_text, {sql::Value(space)}); };
  // The hashes are appended without their idx, so this order alone keeps the chunks in sequence:
  // rows (a, 0, h2) and (a, 1, h1) load as a -> {h2, h1}.
  auto chunk_rows = pairs("SELECT key, hash FROM chunks WHERE space = ?1 ORDER BY key, idx");
  if (!chunk_rows.ok()) return store_failure(chunk_rows.error());
  for (const sql::Row& row : *chunk_rows) {
    const auto* key = row.columns.size() == 2 ? std::get_if<std::string>(&row.columns[0]) : nullptr;
    const auto* hash = row.columns.size() == 2 ? std::get_if<std::string>(&row.columns[1]) : nullptr;
    if (key && hash) store->chunks[*key].push_back(*hash);
  }
  auto vector_rows = pairs("SELECT hash, vector FROM vectors WHERE space = ?1");
  if (!vector_rows.ok()) return store_failure(vector_rows.error());
  for (const sql::Row& row : *vector_rows) {
    const auto* hash = row.columns.size() == 2 ? std::get_if<std::string>(&row.columns[0]) : nullptr;
    const auto* bytes = row.columns.size() == 2 ? std::get_if<sql::Blob>(&row.columns[1]) : nullptr;
    // The blob's bytes are read back as signed values, the reverse of the write: 0xFF becomes -1.
    if (hash && bytes) store->vectors[*hash] = std::vector<std::int8_t>(bytes->begin(), bytes->end());
  }
  return store;
}

// Opens a new connection at each call and does not create the tables; load_vector_store has to
// have done that for this path.
Result<sql::Connection> store_connection(const VectorStore& store) { return open_file(store.path); }

// Replaces all of an item's chunks in one transaction, so readers of the file see either the old
// list or the new one. A chunk without a vector counts on one being stored under its hash already;
// this is not checked here.
Status write_item_vectors(sql::Connection& connection, const std::string& space, const std::string& key,
                          const std::vector<ChunkToWrite>& chunks) {
  // A failure leaves the transaction open; closing the connection abandons it.
  auto run = [&](std::string_view statement, const std::vector<sql::Value>& values) -> Status {
    auto done = connection.execute(statement, values);
    if (!done.ok()) return store_failure(done.error());
    return ok();
  };
  ZARP_TRY_STATUS(run("BEGIN", {}));
  // Deleting first means a shorter list leaves no rows behind, and the new positions cannot clash
  // with old ones on the primary key.
  ZARP_TRY_STATUS(run("DELETE FROM chunks WHERE space = ?1 AND key = ?2", {sql::Value(space), sql::Value(key)}));
  for (size_t i = 0; i < chunks.size(); ++i) {
    ZARP_TRY_STATUS(run(
        "INSERT INTO chunks VALUES (?1, ?2, ?3, ?4)",
        {sql::Value(space), sql::Value(key), sql::Value(static_cast<std::int64_t>(i)), sql::Value(chunks[i].hash)}));
    if (chunks[i].vector) {
      const std::vector<std::int8_t>& v = *chunks[i].vector;
      // The hash may already be stored, by another item or by an earlier chunk of this list, and a
      // plain INSERT would then fail.
      ZARP_TRY_STATUS(run("INSERT OR REPLACE INTO vectors VALUES (?1, ?2, ?3)",
                          {sql::Value(space), sql::Value(chunks[i].hash), sql::Value(sql::Blob(v.begin(), v.end()))}));
    }
  }
  return run("COMMIT", {});
}

// Leaves the vectors in place, since chunks of other items may use the same hashes.
Status delete_item_chunks(sql::Connection& connection, const std::string& space, const std::string& key) {
  auto done =
      connection.execute("DELETE FROM chunks WHERE space = ?1 AND key = ?2", {sql::Value(space), sql::Value(key)});
  if (!done.ok()) return store_failure(done.error());
  return ok();
}

// Call it only after write_item_vectors has succeeded, or memory would list chunks the file lacks.
// Chunks without a vector add only their hash.
void remember_item_vectors(VectorStore& store, const std::string& key, const std::vector<ChunkToWrite>& chunks) {
  std::vector<std::string> hashes;
  hashes.reserve(chunks.size());
  for (const ChunkToWrite& chunk : chunks) {
    if (chunk.vector) store.vectors[chunk.hash] = *chunk.vector;
    hashes.push_back(chunk.hash);
  }
  store.chunks[key] = std::move(hashes);
}

// Like delete_item_chunks, it keeps the vectors; an unknown key changes nothing.
void forget_item_chunks(VectorStore& store, const std::string& key) { store.chunks.erase(key); }

}  // namespace zarp::semantic_search
