/*
 * Decides which relative paths and names count as vault notes, and gives the hash and time forms
 * used for them. The checks work on the text alone and touch no file, so links and file types are
 * left to the code that opens the path.
 */
#include "zarp/obsidian_vault/vault_paths.h"

#include "zarp/base/crypto.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"

namespace zarp::obsidian_vault {

Result<std::vector<std::string>> validate_vault_path(std::string_view path, bool markdown) {
  auto invalid = [] { return fail(errors::kInvalidPath); };
  if (path.empty() || path.size() > kMaxPathBytes) return invalid();
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return invalid();
  if (path.front() == '/') return invalid();
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // An empty segment comes from "a//b" or a trailing slash. The leading dot rule refuses "." and
    // ".." along with hidden names.
    if (segment.empty() || segment.front() == '.' || segment == "node_modules") return invalid();
    segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (markdown && !is_markdown_name(segments.back())) return invalid();
  return segments;
}

bool is_markdown_name(std::string_view name) {
  // Something must stand before the ending, so ".md" alone is no note name.
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

bool is_skipped_name(std::string_view name) { return name.starts_with('.') || name == "node_modules"; }

std::string content_hash(std::string_view bytes) { return sha256_hex(bytes); }

std::uint64_t modified_ms(const struct timespec& time) {
  // Times before 1970 become 0, as the result is unsigned.
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000u + static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000u;
}

}  // namespace zarp::obsidian_vault
