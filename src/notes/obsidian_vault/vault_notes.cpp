/*
 * Lists, reads, writes, renames and trashes the notes of a granted vault, and answers in JSON.
 * Each operation first has the grant store turn the root into its canonical form. Apart from the
 * listing, which walks the tree, they then validate the relative path, resolve its parent to a
 * folder descriptor and work on the last name relative to that descriptor. Replacing, renaming and
 * trashing go ahead only if the note's current hash matches the one the caller sent. Outcomes such
 * as "missing", "exists" or "conflict" are normal replies with a status, while refused paths and
 * I/O errors become failures.
 */
#include "zarp/obsidian_vault/vault_notes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>

#include "vault_place.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_resolve.h"
#include "zarp/obsidian_vault/vault_trash.h"
#include "zarp/obsidian_vault/vault_walk.h"

namespace zarp::obsidian_vault {

namespace {

constexpr std::size_t kHashBlock = 65536;

// What a read tells about one note. A set `skipped` means there is no content, but the other
// fields may still be filled: a note that is too large keeps its size and time, and one that is
// not UTF-8 also keeps its hash.
struct NoteItem {
  std::string path;
  std::optional<std::string> content;
  std::optional<std::string> hash;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::optional<std::string> skipped;
};

// Absent values are written as null rather than left out, so a reader finds the same six keys in
// every item.
Json item_json(const NoteItem& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["content"] = item.content ? Json(*item.content) : Json(nullptr);
  out["hash"] = item.hash ? Json(*item.hash) : Json(nullptr);
  out["size"] = item.size;
  out["modifiedMs"] = item.modified;
  out["skipped"] = item.skipped ? Json(*item.skipped) : Json(nullptr);
  return out;
}

NoteItem skipped_item(const std::string& path, const char* reason) { return {path, {}, {}, 0, 0, reason}; }

// Opens a note checked to be a regular file, never through a link. O_NONBLOCK: a FIFO or device put
// in its place since the check must not hold a pool thread in the open; what was opened is checked
// again by the caller.
int open_checked_note(const VaultFolder& dir, const std::string& name) {
  // The hook has to run here, after the caller's stat and before the open, because it stands for a
  // change made in exactly that gap.
  between_check_and_open(dir.path() / name);
  return ::openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Reads one note through its folder's descriptor, never through a link.
NoteItem read_note_item(const std::string& path, const VaultFolder& dir, const std::string& name) {
  struct stat st {};
  // The stat describes a link itself, not its target, so a link fails the regular file test below
  // and is reported as "missing".
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return skipped_item(path, errno == ENOENT ? "missing" : "unreadable");
  if (!S_ISREG(st.st_mode)) return skipped_item(path, "missing");
  int fd = open_checked_note(dir, name);
  // ELOOP is what O_NOFOLLOW gives when the name has become a link since the stat. It gets the
  // same answer as a link seen by the stat.
  if (fd < 0) return skipped_item(path, errno == ENOENT ? "missing" : errno == ELOOP ? "missing" : "unreadable");
  NoteItem item;
  item.path = path;
  // This overwrites the earlier stat with that of the opened file, so the type, size and time
  // below belong to the bytes that will be read.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return skipped_item(path, "unreadable");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return skipped_item(path, "missing");
  }
  item.size = static_cast<std::uint64_t>(st.st_size);
  item.modified = modified_ms(st.st_mtim);
  // Stops before any byte is read. A note of exactly kMaxNoteBytes is still accepted.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxNoteBytes) {
    ::close(fd);
    item.skipped = "too_large";
    return item;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[kHashBlock];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      item.skipped = "unreadable";
      return item;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may grow after the fstat, so the limit is applied again to what has really been
    // read. The buffer passes it by at most one block of 65536 bytes.
    if (bytes.size() > kMaxNoteBytes) {
      ::close(fd);
      item.size = bytes.size();
      item.skipped = "too_large";
      return item;
    }
  }
  ::close(fd);
  // The hash covers the raw bytes and is taken before the UTF-8 test, so a note that cannot be
  // shown as text can still be matched and replaced by vault_write. Hash and size must both be set
  // before the bytes are moved into `content`.
  item.hash = content_hash(bytes);
  item.size = bytes.size();
  if (is_valid_utf8(bytes)) item.content = std::move(bytes);
  else item.skipped = "not_utf8";
  return item;
}

// Callers turn `missing` into a normal "missing" status and `other` into their own error.
enum class HashFailure { missing, other };

// SHA-256 of a note streamed in blocks, never through a link; the note must still be the regular file
// `checked` (the same file: a note swapped meanwhile is not the one the caller checked).
std::variant<std::string, HashFailure> hash_note_file(const VaultFolder& dir, const std::string& name,
                                                      const struct stat& checked) {
  int fd = open_checked_note(dir, name);
  if (fd < 0) return errno == ENOENT ? HashFailure::missing : HashFailure::other;
  struct stat st {};
  // Device and inode together identify a file. If another file now has this name, its hash would
  // say nothing about the note the caller examined, so the answer is `other`, even if the contents
  // are equal.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != checked.st_dev || st.st_ino != checked.st_ino) {
    ::close(fd);
    return HashFailure::other;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // If no context could be made, `good` is false, the loop and the final step are skipped, and
  // freeing the null context does nothing.
  bool good = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  // Only one block is held at a time and no size limit applies here, so a note too large for
  // read_note_item can still be renamed or trashed.
  std::vector<char> buffer(kHashBlock);
  while (good) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes mean the end of the file and keep the hash valid, while a negative count is a
      // read error. Without this distinction a partly read note would yield a hash.
      good = n == 0;
      break;
    }
    good = EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (good) good = EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  if (!good) return HashFailure::other;
  // SHA-256 gives 32 bytes, so the text has 64 hex digits.
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Tells apart failures of resolve_vault_parent by their error text, so that callers can answer
// some of them with a status.
bool text_is(const Result<std::optional<VaultFolder>>& r, const char* text) { return !r.ok() && r.error() == text; }

}  // namespace

// Compares two hex hashes without regard to ASCII letter case, after trimming `expected` only. For
// example " AB12\n" matches "ab12". An `expected` of nothing but blanks becomes empty and cannot
// match a real hash.
bool hash_matches(const std::string& computed, const std::string& expected) {
  std::string_view e = expected;
  // Unicode white space at either end: ASCII blanks plus the multi-byte ones a pasted hash might carry.
  auto trim = [](std::string_view& v, bool front) {
    static constexpr std::string_view kWide[] = {"\u00a0", "\u2028", "\u2029", "\u3000", "\u200b", "\ufeff", "\u1680",
                                                 "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                 "\u2007", "\u2008", "\u2009", "\u200a", "\u202f", "\u205f", "\u0085"};
    // Goes round until a pass removes nothing, since blanks of both kinds can be mixed. With a
    // no-break space, a space and then "ab", the first pass drops the wide one, the second the
    // space, and the third ends the loop.
    for (bool again = true; again && !v.empty();) {
      again = false;
      const char c = front ? v.front() : v.back();
      // The range from tab to carriage return also takes in newline, vertical tab and form feed.
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        front ? v.remove_prefix(1) : v.remove_suffix(1);
        again = true;
        continue;
      }
      for (auto w : kWide)
        if (front ? v.starts_with(w) : v.ends_with(w)) {
          // The whole encoded character goes at once. Cutting single bytes would leave a broken
          // remainder that no entry matches.
          front ? v.remove_prefix(w.size()) : v.remove_suffix(w.size());
          again = true;
          break;
        }
    }
  };
  trim(e, true);
  trim(e, false);
  // Equal lengths are needed before the loop, which uses the same index for both strings.
  if (e.size() != computed.size()) return false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char d = computed[i];
    if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
    if (c != d) return false;
  }
  return true;
}

Result<Json> vault_list(VaultGrantStore& grants, const std::string& root) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto walked = ZARP_TRY(walk_vault_files(canonical, kMaxNotes, is_markdown_name));
  // A folder that could not be read is listed as itself ("Private/", marked unreadable), in path order
  // with the notes, so that the front end keeps what it knows of the notes in it.
  std::vector<VaultWalkEntry> entries = std::move(walked.files);
  // Size and time are zero because nothing is known of the folder's contents. The walk hands back
  // two separate lists, hence the sort after merging them.
  for (auto& folder : walked.unreadable_folders) entries.push_back({std::move(folder), 0, 0});
  // The order is by bytes, not by language: "Private.md" comes before "Private/" because '.' is
  // 0x2E and '/' is 0x2F.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  Json out = Json::array();
  for (const auto& e : entries) {
    Json entry = Json::object();
    entry["path"] = e.path;
    entry["size"] = e.size;
    entry["modifiedMs"] = e.modified_ms;
    // A file name cannot contain a slash, so a trailing one is enough to tell a folder entry from
    // a note in the merged list.
    if (e.path.ends_with('/')) entry["unreadable"] = true;
    out.push_back(std::move(entry));
  }
  return out;
}

// Returns one item for each requested path, in the same order and with duplicates repeated. A note
// that cannot be read becomes a skipped item, but a malformed path fails the whole call.
Result<Json> vault_read(VaultGrantStore& grants, const std::string& root, const std::vector<std::string>& paths) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  if (paths.size() > kMaxReadPaths) return fail(errors::kTooManyRead);
  Json out = Json::array();
  for (const auto& path : paths) {
    // False lets names without the Markdown ending through, unlike in the operations that change
    // notes.
    auto segments = ZARP_TRY(validate_vault_path(path, false));
    auto parent = resolve_vault_parent(canonical, segments, false);
    if (!parent.ok()) {
      // A file where a folder was expected, or a link on the way, means that the vault has no such
      // note. Other errors leave that open and are reported as "unreadable".
      const bool missing = text_is(parent, errors::kNotRegular) || text_is(parent, errors::kOutsideVault);
      out.push_back(item_json(skipped_item(path, missing ? "missing" : "unreadable")));
    } else if (!parent->has_value()) {
      out.push_back(item_json(skipped_item(path, "missing")));
    } else {
      out.push_back(item_json(read_note_item(path, **parent, segments.back())));
    }
  }
  return out;
}

// Without `expected_hash` this creates a note and never replaces one. With it, this replaces a
// note that still has that hash and never creates one. Either way a mismatch is answered with a
// status and leaves the note as it is.
Result<Json> vault_write(VaultGrantStore& grants, const std::string& root, const std::string& path,
                         const std::string& content, const std::optional<std::string>& expected_hash) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  if (content.size() > kMaxNoteBytes) return fail(errors::kTooLarge);
  auto segments = ZARP_TRY(validate_vault_path(path, true));
  auto conflict_missing = [&] {
    return Json{{"status", "conflict"}, {"current", item_json(skipped_item(path, "missing"))}};
  };
  // Folders are made only for a new note. When a hash is given, a missing folder means that the
  // note is gone, which is a conflict, and nothing must be created for it.
  auto parent = ZARP_TRY(resolve_vault_parent(canonical, segments, !expected_hash.has_value()));
  if (!parent) return conflict_missing();
  const int dir = parent->fd();
  const std::string& name = segments.back();
  struct stat st {};
  mode_t mode = 0644;
  bool replace = false;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(errors::kWriteFailed);
    if (expected_hash) return conflict_missing();
  } else if (S_ISLNK(st.st_mode)) {
    return fail(errors::kSymlinkTarget);
  } else if (S_ISREG(st.st_mode)) {
    // Answered before the file is read, since without a hash there is nothing to compare.
    if (!expected_hash) return status_only("exists");
    NoteItem current = read_note_item(path, *parent, name);
    // A note that is unreadable or too large has no hash and so counts as a conflict too. The
    // reply carries the item just read, so the caller can see what is there now.
    if (!current.hash || !hash_matches(*current.hash, *expected_hash))
      return Json{{"status", "conflict"}, {"current", item_json(current)}};
    // Replacing puts a new file under the old name, so the old permission bits have to be carried
    // over or the note would fall back to 0644.
    mode = st.st_mode & 07777;
    replace = true;
  } else {
    return fail(errors::kNotRegular);
  }
  switch (place_file(dir, name, content, mode, replace)) {
    // Can happen only for a new note, when another file took the name after the stat above.
    case Placed::exists: return status_only("exists");
    case Placed::failed: return fail(errors::kWriteFailed);
    case Placed::written: break;
  }
  sync_dir(dir);
  // The stat is taken again because `st` still describes the old note, or nothing at all for a new
  // one.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errors::kWriteFailed);
  return with_file("written", content_hash(content), st);
}

// Moves a note within the vault without replacing another. The source is checked and hashed in
// full before the target is looked at, so a conflict leaves no new folders behind.
Result<Json> vault_rename(VaultGrantStore& grants, const std::string& root, const std::string& from,
                          const std::string& to, const std::string& expected_hash) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto from_segments = ZARP_TRY(validate_vault_path(from, true));
  auto to_segments = ZARP_TRY(validate_vault_path(to, true));
  auto source_parent = resolve_vault_parent(canonical, from_segments, false);
  // If part of the source path is a file, the note cannot exist. For the target the same error is
  // passed on as a failure.
  if (text_is(source_parent, errors::kNotRegular)) return status_only("missing");
  if (!source_parent.ok()) return source_parent.failure();
  if (!source_parent->has_value()) return status_only("missing");
  const VaultFolder& source_dir = **source_parent;
  const std::string& source = from_segments.back();
  struct stat st {};
  if (::fstatat(source_dir.fd(), source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result<Json>(status_only("missing")) : fail(errors::kRenameFailed);
  if (S_ISLNK(st.st_mode)) return fail(errors::kSymlinkTarget);
  if (!S_ISREG(st.st_mode)) return fail(errors::kNotRegular);
  // `st` is reused for the target below, so the source's identity is kept apart for that
  // comparison.
  const struct stat source_st = st;
  auto hashed = hash_note_file(source_dir, source, source_st);
  if (auto* failure = std::get_if<HashFailure>(&hashed))
    return *failure == HashFailure::missing ? Result<Json>(status_only("missing")) : fail(errors::kRenameFailed);
  const std::string hash = std::get<std::string>(hashed);
  if (!hash_matches(hash, expected_hash)) return status_only("conflict");
  // Renaming to the same path moves nothing, yet it still requires the matching hash and returns
  // fresh file data.
  if (from_segments == to_segments) {
    if (::fstatat(source_dir.fd(), source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errors::kRenameFailed);
    return with_file("renamed", hash, st);
  }
  // With `create` set, resolve_vault_parent returns either a folder or an error, never an empty
  // result, so the dereference below needs no test.
  auto target_parent = ZARP_TRY(resolve_vault_parent(canonical, to_segments, true));
  const VaultFolder& target_dir = *target_parent;
  const std::string& target = to_segments.back();
  Status moved = ok();
  int os_error = 0;
  if (::fstatat(target_dir.fd(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(errors::kRenameFailed);
    // The target was absent a moment ago. The move itself still refuses to replace, which covers a
    // file that has appeared since.
    moved = rename_no_replace(source_dir.fd(), source, target_dir.fd(), target, &os_error);
  } else if (st.st_dev == source_st.st_dev && st.st_ino == source_st.st_ino && source_st.st_nlink == 1) {
    // Only the letter case changes on a case-insensitive volume: through a temporary name.
    const std::string temp = ".zarp-rename-" + to_hex(random_bytes(8).value_or(std::string(8, '\0'))) + ".tmp";
    // Changing "Note.md" to "note.md" on such a volume finds the source itself under the target
    // name, so a direct move that never replaces would report it as taken. Moving it aside first
    // frees the name.
    moved = rename_no_replace(source_dir.fd(), source, source_dir.fd(), temp, &os_error);
    if (moved.ok()) {
      moved = rename_no_replace(source_dir.fd(), temp, target_dir.fd(), target, &os_error);
      // Tries to give the note its old name back, as it would otherwise stay under the hidden
      // temporary one.
      if (!moved.ok()) (void)::renameat(source_dir.fd(), temp.c_str(), source_dir.fd(), source.c_str());
    }
  } else {
    // Reached for a different file, and also for the source's own inode when it has several hard
    // links: the target may then be a real second name rather than another spelling.
    return status_only("exists");
  }
  if (!moved.ok()) {
    if (moved.is(fs_errors::kAlreadyExistsKind)) return status_only("exists");
    // The source vanished after it was hashed.
    if (os_error == ENOENT) return status_only("missing");
    return fail(errors::kRenameFailed);
  }
  sync_dir(source_dir.fd());
  // A move between folders changes the entries of both, while one flush is enough within a single
  // folder.
  if (target_dir.path() != source_dir.path()) sync_dir(target_dir.fd());
  if (::fstatat(target_dir.fd(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errors::kRenameFailed);
  // The hash from before the move is still right, since renaming does not touch the bytes.
  return with_file("renamed", hash, st);
}

// Checks the note as vault_rename does, with the type first and then the hash, and moves it to the
// trash only if it is still the version the caller knows.
Result<Json> vault_trash(VaultGrantStore& grants, const std::string& root, const std::string& path,
                         const std::string& expected_hash) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto segments = ZARP_TRY(validate_vault_path(path, true));
  auto parent = resolve_vault_parent(canonical, segments, false);
  if (text_is(parent, errors::kNotRegular)) return status_only("missing");
  if (!parent.ok()) return parent.failure();
  if (!parent->has_value()) return status_only("missing");
  const VaultFolder& dir = **parent;
  const std::string& name = segments.back();
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result<Json>(status_only("missing")) : fail(errors::kTrashFailed);
  if (S_ISLNK(st.st_mode)) return fail(errors::kSymlinkTarget);
  if (!S_ISREG(st.st_mode)) return fail(errors::kNotRegular);
  auto hashed = hash_note_file(dir, name, st);
  if (auto* failure = std::get_if<HashFailure>(&hashed))
    return *failure == HashFailure::missing ? Result<Json>(status_only("missing")) : fail(errors::kTrashFailed);
  if (!hash_matches(std::get<std::string>(hashed), expected_hash)) return status_only("conflict");
  // `st` is the stat the hashed file was compared with, so the trash step receives the identity of
  // the note that was checked.
  ZARP_TRY_STATUS(move_to_trash(dir, name, st));
  return status_only("trashed");
}

}  // namespace zarp::obsidian_vault
