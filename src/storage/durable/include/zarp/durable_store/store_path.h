// Where an owner's durable store lives: <data folder>/durable/<owner key>/ra-zevadod.db.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarp::durable {

inline constexpr const char* kStoreFolder = "durable";
inline constexpr const char* kStoreFile = "ra-zevadod.db";

// The first 8 bytes of the SHA-256 of the owner text, as 16 lower-case hex
// digits, so that owner names never shape the path.
std::string owner_key(std::string_view owner);
std::filesystem::path store_file_path(const std::filesystem::path& data_folder, std::string_view owner);

}  // namespace zarp::durable
