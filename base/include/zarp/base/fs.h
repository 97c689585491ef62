// File operations with the guarantees the rest of the code relies on: files
// that others read are never half-written, private folders are created
// private (never chmod-ed afterwards) and never borrowed from someone else.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp {

namespace fs_errors {
// {} path, {} os_error_text(errno)
inline constexpr std::string_view kWriteFailed = "failed to write {}: {}";
inline constexpr std::string_view kReadFailed = "failed to read {}: {}";
inline constexpr std::string_view kCreateDirFailed = "failed to create folder {}: {}";
inline constexpr std::string_view kPermissionsFailed = "failed to set permissions of {}: {}";
// {} path, {} limit in bytes
inline constexpr std::string_view kTooLarge = "{} is larger than {} bytes";
// {} path
inline constexpr std::string_view kNotADirectory = "{} is not a directory";
inline constexpr std::string_view kSymbolicLink = "{} is a symbolic link";
inline constexpr std::string_view kNotARegularFile = "{} is not a regular file";
inline constexpr std::string_view kForeignOwner = "{} is owned by another user";
// {} path, {} mode in octal ("0755")
inline constexpr std::string_view kNotPrivate = "{} is accessible to other users (mode {})";
// {} identifier
inline constexpr std::string_view kBadAppIdentifier = "invalid application identifier \"{}\"";
// {} path
inline constexpr std::string_view kAlreadyExists = "{} already exists";
// The kind of a write or rename that found its target name taken.
inline constexpr FailureKind kAlreadyExistsKind{"fs.already_exists"};
}  // namespace fs_errors

// Writes every byte to `fd`, again after EINTR and short writes. False when
// a write fails (errno tells why) or writes nothing.
bool write_all(int fd, std::string_view bytes);

// Writes to a new temporary file in the same folder (mode exactly `mode`),
// fsyncs it, renames it over `path` and fsyncs the folder. On failure the
// temporary file is gone and `path` is untouched.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Writes a file that must never change once written (it is served as
// immutable): a new hidden temporary in the same folder (O_EXCL, random
// suffix, mode exactly `mode`), all bytes, fsync, then a rename that never
// replaces (rename_no_replace) and an fsync of the folder. A taken name fails
// with kAlreadyExistsKind and stays untouched; two writers of one name never
// share a temporary, so the file is always one writer's bytes whole. The
// temporary is removed on every failure. The folder must exist.
Status write_file_once(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Renames `from` (relative to folder descriptor `from_dir`, or AT_FDCWD) to
// `to` without ever replacing: renameat2(RENAME_NOREPLACE). Where the file
// system refuses that flag (EINVAL, ENOTSUP, ENOSYS), a regular file is
// linked under the new name and unlinked from the old one (still atomic
// against a taken name); any other entry is looked up with lstat and then
// renamed. A taken `to` fails with kAlreadyExistsKind. `os_error`, when
// given, gets the failing call's errno.
Status rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                         int* os_error = nullptr);

namespace fs_testing {
// Makes rename_no_replace take its fall-back as on a file system without
// RENAME_NOREPLACE.
void pretend_no_rename_noreplace(bool on);
}  // namespace fs_testing

// Removes the temporary files that interrupted write_file_atomic calls for
// `path` left in its folder (a crash between creating and renaming them).
// Only for a path that one writer at a time replaces: a concurrent writer's
// temporary file would go too. Missing folders and entries are no failure.
Status remove_interrupted_writes(const std::filesystem::path& path);

// Creates `path` (its parent must exist) with mode 0700 in one step. An
// existing entry is accepted only when it is a real directory (not a
// symbolic link) owned by the current user with no group or other access.
Status create_private_dir(const std::filesystem::path& path);

// $XDG_RUNTIME_DIR/<app_identifier>, or /tmp/<app_identifier>-<uid> when
// XDG_RUNTIME_DIR is unset, empty or relative; created and checked by
// create_private_dir.
Result<std::filesystem::path> private_runtime_dir(std::string_view app_identifier);

// What ensure_private_dir found.
struct PrivateDirState {
  bool created = false;                 // made now, with 0700 from the start
  std::optional<mode_t> narrowed_from;  // an existing folder's former mode, when it was not 0700
};

// The application's own folders (data, cache, and what it keeps in them).
// Creates `path` and its missing ancestors with mkdir(0700), as the XDG rules
// ask of folders an application creates; an existing `path` (links followed:
// the user may have moved a folder elsewhere) must be a folder of the current
// user and is set to 0700 when its mode differs. Existing ancestors are left
// as they are. On failure `os_error`, when given, gets the failing call's
// errno (ENOTDIR for a file in the way, EPERM for another user's folder), for
// callers that report the bare system error.
Result<PrivateDirState> ensure_private_dir(const std::filesystem::path& path, int* os_error = nullptr);

// Takes group and other access away from everything below `folder` (never
// through a symbolic link); owner bits stay as they are. For a folder that an
// earlier version left open. Gives how many entries changed.
Result<size_t> narrow_tree(const std::filesystem::path& folder);

// Opens `path` with `flags` (O_RDWR or O_WRONLY, plus e.g. O_EXCL), creating
// it with mode 0600 in one step; never through a symbolic link. An existing
// file with group or other access loses it. Gives the descriptor (O_CLOEXEC).
// `os_error` as for ensure_private_dir.
Result<int> open_private_file(const std::filesystem::path& path, int flags, int* os_error = nullptr);

// As open_private_file, then closes it: a database file made private before
// the engine opens it, so that its journal files get the same mode.
Status create_private_file(const std::filesystem::path& path, int* os_error = nullptr);

// The permission bits as four octal digits: "0755".
std::string octal_mode(mode_t mode);

// Sets mode 0600 on a socket file (refuses a symbolic link).
Status protect_socket(const std::filesystem::path& path);

// Private by default: sets the process's umask to 077, so that whatever a
// library or a helper process (WebKit's, the graphics driver's) creates
// without a mode of its own is private too. Remembers the umask the process
// was started with. Call first thing in main, before any thread exists.
void make_new_files_private();

// For a child process between fork and exec: gives back the umask the
// program was started with, so that programs started for the user (browser,
// agents, a restarted program) create files as the user expects. Does nothing
// when make_new_files_private never ran. Async-signal-safe.
void restore_user_umask();

// The whole file, failing with kTooLarge when it holds more than max_bytes.
Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes);

// As read_file, but a missing file gives nullopt.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path, size_t max_bytes);

// For folders that others can write as well (agents' homes, the shared
// Cursor folder). `base` is trusted (links in its own path are followed);
// `relative` is opened below it with no link followed anywhere on the way
// and never leaving `base` (openat2 with RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS, else one O_NOFOLLOW segment at a time). A link on the
// way fails with kSymbolicLink. Gives the descriptor (O_CLOEXEC added).
Result<int> open_beneath(const std::filesystem::path& base, const std::filesystem::path& relative, int flags);
// The same walk below a folder already open (`base_fd`, kept open):
// the descriptor, or -1 with errno (ELOOP for a link on the way, EXDEV for
// an empty, "." or ".." segment).
int open_below_fd(int base_fd, const std::string& relative, int flags);
namespace fs_testing {
// Walks one segment at a time from now on (on) or tries openat2 again
// (off), as on a kernel or in a sandbox that refuses openat2.
void open_below_without_openat2(bool on);
}  // namespace fs_testing

// As open_beneath, then the whole file: only a regular file (a FIFO, device
// or folder is refused with kNotARegularFile and never waited on) of at most
// max_bytes (kTooLarge).
Result<std::string> read_file_beneath(const std::filesystem::path& base, const std::filesystem::path& relative,
                                      size_t max_bytes);

// A file in a folder that others write too, by its full path: the file and
// the folder it is in are opened as read_file_beneath does (neither may be a
// link: an agent can replace both), the rest of the path is trusted.
Result<std::string> read_file_in_shared_folder(const std::filesystem::path& path, size_t max_bytes);

// Each folder of `relative` below `base`, made with mode 0700 when missing;
// each must be a real folder (never a link) of this user, and each is set to
// 0700 through its own descriptor.
Status private_dir_beneath(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace zarp
