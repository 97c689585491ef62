// Placing a new or replaced file in a vault folder, shared by the note
// writes and the attachment saves: a hidden temporary created exclusively in
// the target's own folder (its name begins with "." and the target's name),
// all bytes, the mode, a flush, then a rename: over the old file, or one
// that never replaces. The temporary never outlives a failure.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::obsidian_vault {

enum class Placed { written, exists, failed };

Placed place_file(int dir_fd, const std::string& name, std::string_view content, mode_t mode, bool replace);

// The longest prefix of `name` of at most `limit` bytes that ends on a character boundary.
std::string cut_to_boundary(const std::string& name, std::size_t limit);

// Flushes a folder's entries (after a rename into it); failures are ignored.
void sync_dir(int dir_fd);

// {"status": status}.
Json status_only(const char* status);
// {"status", "hash", "size", "modifiedMs"}: the reply of a file written or moved.
Json with_file(const char* status, const std::string& hash, const struct stat& st);

}  // namespace zarp::obsidian_vault
