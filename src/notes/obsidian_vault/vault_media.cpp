/*
 * Lists, reads, saves and serves the media files of a granted vault. The functions that take a
 * path share one course: check_vault_root confirms the root, validate_vault_path splits the path,
 * the name's extension decides whether the file is admitted, and resolve_vault_parent opens the
 * folder through which the file is reached. vault_file_reply does this for a URL, with HTTP status
 * codes in place of errors and byte ranges that let large files travel in pieces. The type comes
 * from the name alone, not from the content.
 */
#include "zarp/obsidian_vault/vault_media.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "vault_place.h"
#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"
#include "zarp/note_videos/byte_range.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_resolve.h"
#include "zarp/obsidian_vault/vault_walk.h"

namespace zarp::obsidian_vault {

namespace {

struct MediaType {
  std::string_view extension;
  std::string_view type;
};
// Extensions stand here without a dot and in lower case. They are compared with a lowered name, so
// an entry with a capital would not match.
constexpr std::array<MediaType, 22> kMediaTypes{{
    {"png", "image/png"},       {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
    {"webp", "image/webp"},     {"bmp", "image/bmp"},       {"svg", "image/svg+xml"}, {"avif", "image/avif"},
    {"heic", "image/heic"},     {"heif", "image/heif"},     {"mp4", "video/mp4"},     {"m4v", "video/mp4"},
    {"mov", "video/quicktime"}, {"webm", "video/webm"},     {"ogv", "video/ogg"},     {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},       {"wav", "audio/wav"},       {"ogg", "audio/ogg"},     {"aac", "audio/aac"},
    {"flac", "audio/flac"},     {"pdf", "application/pdf"},
}};
// These endings keep their dot and repeat the image rows of the table above; a new image type has
// to go into both.
constexpr std::array<std::string_view, 10> kImageEndings{".png",  ".jpg",  ".jpeg", ".gif", ".webp",
                                                         ".heic", ".heif", ".avif", ".bmp", ".svg"};

// Only A to Z change, whatever the locale, so the bytes of other UTF-8 characters stay intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Exactly `count` bytes from `offset`, or nothing.
std::optional<std::string> read_exactly(int fd, std::uint64_t offset, std::uint64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, so each turn goes on at offset + done.
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before `count` bytes, for instance because it shrank after its
    // size was read.
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The whole file, at most `limit` bytes: nothing when it holds more (it may have grown since its size was read).
std::optional<std::string> read_whole(int fd, std::uint64_t limit) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Tested after each read, so at most one buffer of 64 KiB is held beyond the limit.
    if (bytes.size() > limit) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string_view> media_type_for(std::string_view name) {
  // Only the text after the last dot counts: clip.old.PNG is looked up as png.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  for (const auto& m : kMediaTypes)
    if (m.extension == extension) return m.type;
  return std::nullopt;
}

bool is_media_name(std::string_view name) { return media_type_for(name).has_value(); }

// Unlike media_type_for, this wants at least one character before the ending: a.png passes and a
// bare .png does not.
bool is_image_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (auto ending : kImageEndings)
    if (lower.size() > ending.size() && lower.ends_with(ending)) return true;
  return false;
}

Result<Json> vault_media(VaultGrantStore& grants, const std::string& root) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  // Media in a folder that cannot be read stay unlisted: a link to one is then not found, nothing is lost.
  auto walked = ZARP_TRY(walk_vault_files(canonical, kMaxMedia, is_media_name));
  Json out = Json::array();
  for (const auto& e : walked.files) out.push_back(e.path);
  return out;
}

Result<Json> vault_read_image(VaultGrantStore& grants, const std::string& root, const std::string& path) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto segments = ZARP_TRY(validate_vault_path(path, false));
  if (!is_image_name(segments.back())) return fail(errors::kInvalidPath);
  auto parent = ZARP_TRY(resolve_vault_parent(canonical, segments, false));
  if (!parent) return fail(errors::kImageUnreadable);
  auto file = open_vault_file(canonical, *parent, segments.back());
  // The size check spares the reading of a file that is too large; read_whole applies the same
  // limit again in case the file grows meanwhile.
  if (!file || static_cast<std::uint64_t>(file->stat().st_size) > kMaxImageReadBytes)
    return fail(errors::kImageUnreadable);
  auto bytes = read_whole(file->fd(), kMaxImageReadBytes);
  if (!bytes) return fail(errors::kImageUnreadable);
  return Json::binary(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

std::string decode_media_header(std::string_view value) {
  // Bytes that are not UTF-8 give an empty string, which validate_vault_path refuses as a path.
  std::string decoded = percent_decode(value);
  return is_valid_utf8(decoded) ? decoded : std::string();
}

Result<Json> vault_save_media(VaultGrantStore& grants, const std::string& root, const std::string& path,
                              std::string_view bytes) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto segments = ZARP_TRY(validate_vault_path(path, false));
  const std::string& name = segments.back();
  if (!is_media_name(name)) return fail(errors::kInvalidPath);
  if (bytes.size() > kMaxMediaSaveBytes) return fail(errors::kTooLarge);
  // Name and size are checked before this call because it creates missing folders, and a save
  // refused for either should leave none behind.
  auto parent = ZARP_TRY(resolve_vault_parent(canonical, segments, true));
  if (!parent) return fail(errors::kWriteFailed);
  switch (place_file(parent->fd(), name, bytes, 0644, false)) {
    case Placed::exists: return status_only("exists");
    case Placed::failed: return fail(errors::kWriteFailed);
    case Placed::written: break;
  }
  sync_dir(parent->fd());
  struct stat st {};
  if (::fstatat(parent->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errors::kWriteFailed);
  // The hash is taken from the bytes passed in, while size and time come from the file now in
  // place.
  return with_file("written", content_hash(bytes), st);
}

note_images::SchemeReply vault_file_reply(Result<VaultGrantStore*> grants, bool is_get, std::string_view path,
                                          const std::optional<std::string>& range) {
  if (!is_get) return {405, {}, {}};
  // The root is encoded twice so that its own slashes survive this first decoding:
  // %252Fhome%252FVault/a.png becomes %2Fhome%2FVault/a.png. Split at the first slash and with the
  // left part decoded again, it yields the root /home/Vault and the path a.png.
  const std::string decoded = percent_decode(path);
  if (!is_valid_utf8(decoded)) return {400, {}, {}};
  const auto slash = decoded.find('/');
  if (slash == std::string::npos) return {400, {}, {}};
  const std::string root = percent_decode(decoded.substr(0, slash));
  if (!is_valid_utf8(root)) return {400, {}, {}};
  const std::string relative = decoded.substr(slash + 1);
  // An unavailable store is reported only after the form of the root has been checked. It gets the
  // same 403 as a root that does not exist or is not granted, so the reply does not tell these
  // apart.
  if (!grants.ok()) return {403, {}, {}};
  auto canonical = (*grants)->check_vault_root(root);
  if (!canonical.ok()) return {403, {}, {}};
  auto segments = validate_vault_path(relative, false);
  if (!segments.ok()) return {400, {}, {}};
  auto type = media_type_for(segments->back());
  // The name decides before the file is looked for, so an unknown extension gives 415 even when no
  // such file exists.
  if (!type) return {415, {}, {}};
  auto parent = resolve_vault_parent(*canonical, *segments, false);
  // A link on the way, a file in place of a folder and a missing folder all give the same 404.
  if (!parent.ok() || !parent->has_value()) return {404, {}, {}};
  auto file = open_vault_file(*canonical, **parent, segments->back());
  if (!file) return {404, {}, {}};

  const auto size = static_cast<std::uint64_t>(file->stat().st_size);
  note_images::SchemeReply reply;
  reply.headers = {{"Content-Type", std::string(*type)},
                   {"Accept-Ranges", "bytes"},
                   {"Cache-Control", "no-cache"},
                   {"X-Content-Type-Options", "nosniff"}};
  // Both ends are inclusive: a size of 10 gives 0 to 9. The test for 0 keeps the unsigned
  // subtraction from wrapping around.
  std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
  if (range) {
    auto asked = note_videos::parse_byte_range(*range, size);
    // The refusal carries the full size, from which the client can work out a range that fits.
    if (!asked) return {416, {{"Content-Range", "bytes */" + std::to_string(size)}}, {}};
    first = asked->first;
    // A piece holds at most kMaxPieceBytes: a range starting at 100 ends no later than 100 +
    // kMaxPieceBytes - 1. Content-Range then tells the client where the piece really ended.
    last = std::min(asked->last, asked->first + kMaxPieceBytes - 1);
    reply.status = 206;
  } else if (size > kMaxUnrangedBytes) {
    // Without a range a large file is not sent whole either: its first piece goes out as 206, and
    // Content-Range gives the full size.
    last = kMaxPieceBytes - 1;
    reply.status = 206;
  }
  // This has to come before the read: for an empty file first and last are both 0, which would ask
  // for one byte and end in a 500.
  if (size == 0) return reply;  // 200, the four headers, no body and no length
  auto bytes = read_exactly(file->fd(), first, last - first + 1);
  // The read failed or the file shrank after its size was taken; a shorter body would contradict
  // the range worked out above.
  if (!bytes) return {500, {}, {}};
  reply.headers.emplace_back("Content-Length", std::to_string(bytes->size()));
  if (reply.status == 206)
    reply.headers.emplace_back(
        "Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  reply.body = std::move(*bytes);
  return reply;
}

}  // namespace zarp::obsidian_vault
