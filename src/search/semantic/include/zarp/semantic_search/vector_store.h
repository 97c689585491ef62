// One vector store per account owner: a SQLite file that records, for every
// item key, the ordered hashes of its chunks, and for every chunk hash its
// embedding in signed bytes. Loaded whole into memory when first opened;
// writes go to the file and then to memory. Vectors are addressed by chunk
// hash, so a chunk text that items share, or keep across edits, is
// embedded and stored once. Every row carries the vector space, so rows of
// another model or chunking stay in the file and are never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::semantic_search {

inline constexpr std::string_view kVectorsFolder = "search-vectors";
inline constexpr std::string_view kVectorsLayout = "v1";
inline constexpr std::string_view kVectorsFile = "vectors.db";

// "local:jina-v2-base-zh@7cb68f8:768:chunk-v1".
std::string vector_space_id();
// provider ":" model "@" revision ":" dimension ":" chunking; provider, model
// and revision only of ASCII letters, digits, "-", "." and "_", else
// "Invalid vector space".
Result<std::string> make_vector_space(std::string_view provider, std::string_view model, std::string_view revision,
                                      int dimension, std::string_view chunking);

// x × 127 rounded half away from zero, held to −127…127; NaN becomes 0.
std::vector<std::int8_t> quantize_vector(const std::vector<float>& vector);

// data folder / search-vectors / v1 / <24 hex digits of the owner's SHA-256> / vectors.db
std::filesystem::path vector_store_path(const std::filesystem::path& data_folder, std::string_view owner);

struct VectorStore {
  std::mutex mutex;  // guards the two maps, and is held across each write and its memory update
  const std::string space;
  const std::filesystem::path path;
  std::map<std::string, std::vector<std::string>> chunks;             // key → chunk hashes in order
  std::unordered_map<std::string, std::vector<std::int8_t>> vectors;  // hash → vector

  VectorStore(std::string space_id, std::filesystem::path file) : space(std::move(space_id)), path(std::move(file)) {}
};

// Creates the tables when missing and loads this space's rows ("SEMANTIC_STORE: …").
Result<std::unique_ptr<VectorStore>> load_vector_store(const std::filesystem::path& path, const std::string& space);

// A new connection to the store's file ("SEMANTIC_STORE: …").
Result<db::sqlite::Connection> store_connection(const VectorStore& store);

struct ChunkToWrite {
  std::string hash;
  std::optional<std::vector<std::int8_t>> vector;  // only for a chunk not stored yet
};

// In one transaction: the key's chunk rows replaced by these, new vectors
// inserted. Nothing is committed on a failure.
Status write_item_vectors(db::sqlite::Connection& connection, const std::string& space, const std::string& key,
                          const std::vector<ChunkToWrite>& chunks);
// The key's chunk rows go; its vectors stay for when the texts return.
Status delete_item_chunks(db::sqlite::Connection& connection, const std::string& space, const std::string& key);

// The memory side of the two writes (call with the store's lock held).
void remember_item_vectors(VectorStore& store, const std::string& key, const std::vector<ChunkToWrite>& chunks);
void forget_item_chunks(VectorStore& store, const std::string& key);

}  // namespace zarp::semantic_search
