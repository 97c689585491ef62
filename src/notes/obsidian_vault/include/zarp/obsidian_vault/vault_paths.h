// Relative paths inside a vault, and the small shared operations on vault
// files: content hash, modification time.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::obsidian_vault {

inline constexpr std::size_t kMaxPathBytes = 4096;

// The segments of a relative path, or "Obsidian 库中的文件路径无效": empty or
// longer than 4096 bytes, a "\" or NUL, a leading "/", an empty segment, a
// segment starting with "." or named "node_modules", and, with `markdown`, a
// last segment that is no Markdown name.
Result<std::vector<std::string>> validate_vault_path(std::string_view path, bool markdown);

// At least 4 bytes ending, lower-cased, in ".md".
bool is_markdown_name(std::string_view name);
// Hidden names and "node_modules": never listed, never reached.
bool is_skipped_name(std::string_view name);

// 64 lower-case hex digits of SHA-256.
std::string content_hash(std::string_view bytes);

// Whole milliseconds since the epoch; 0 before it.
std::uint64_t modified_ms(const struct timespec& time);

}  // namespace zarp::obsidian_vault
