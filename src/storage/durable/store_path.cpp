/*
 * Derives an owner's store path from the hashed owner text, so equal texts give the same folder;
 * nothing is created here.
 */
#include "zarp/durable_store/store_path.h"

#include "zarp/base/crypto.h"

namespace zarp::durable {

std::string owner_key(std::string_view owner) { return sha256_hex(owner).substr(0, 16); }

std::filesystem::path store_file_path(const std::filesystem::path& data_folder, std::string_view owner) {
  return data_folder / kStoreFolder / owner_key(owner) / kStoreFile;
}

}  // namespace zarp::durable
