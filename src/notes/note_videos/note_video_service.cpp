/*
 * Saves a note's video and answers requests for it. Both paths check the identifier before it
 * becomes part of a file name, and both use the same signature check. A reply opens the found file
 * once and takes size, signature and body from that one descriptor; its checks run in a fixed
 * order, and the first to fail decides the status.
 */
#include "zarp/note_videos/note_video_service.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarp/note_images/note_image_files.h"
#include "zarp/note_videos/byte_range.h"
#include "zarp/note_videos/note_video_files.h"

namespace zarp::note_videos {

namespace {

// More than the 8 bytes the signature check looks at; a stored file shorter than 12 bytes is
// answered with 422.
constexpr std::size_t kSignatureBytes = 12;

using note_images::SchemeReply;

// Closes the descriptor it holds.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Exactly `count` bytes from `offset`, or nothing (a short file included).
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t done = 0;
  // pread may return less than asked, so the loop goes on from `done`; 0 means end of file and
  // gives nothing instead of a short string.
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

Result<Json> save_note_video(const note_images::NoteImageStore& store, std::string_view id, std::string_view mime,
                             std::string_view bytes) {
  const VideoType* type = video_type_for(mime);
  if (type == nullptr || !note_images::is_lowercase_uuid(id)) return fail(errors::kInvalid);
  // Size is checked before the signature, so an oversized body with wrong leading bytes is
  // reported as too large.
  if (bytes.size() > kMaxVideoBytes) return fail(errors::kTooLarge);
  if (!video_bytes_valid(mime, bytes)) return fail(errors::kInvalid);
  // One identifier names one video in the whole store, whatever its type.
  if (find_note_video(store, id)) return fail(errors::kStorage);
  const std::string name = std::string(id) + "." + std::string(type->extension);
  if (!note_images::write_once_atomic(store.dir, name, bytes).ok()) return fail(errors::kStorage);
  return Json(nullptr);
}

SchemeReply note_video_reply(const Result<note_images::NoteImageStore>& store, std::string_view method,
                             std::string_view id, const std::optional<std::string>& range) {
  if (!store.ok()) return {500, {}, {}};
  if (method != "GET") return {405, {}, {}};
  if (!note_images::is_lowercase_uuid(id)) return {400, {}, {}};
  auto found = find_note_video(*store, id);
  if (!found) return {404, {}, {}};
  // O_NOFOLLOW refuses a link put at this name after the search's lstat; the answer is then 404.
  OpenFile file{::open(found->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return {404, {}, {}};
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return {500, {}, {}};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxVideoBytes) return {422, {}, {}};
  auto head = read_at(file.fd, 0, kSignatureBytes);
  // The type came from the file's extension, so the content has to agree with it before it is sent
  // as that type.
  if (!head || !video_bytes_valid(found->mime, *head)) return {422, {}, {}};

  SchemeReply reply;
  reply.headers = {{"Content-Type", found->mime},
                   {"Accept-Ranges", "bytes"},
                   {"Cache-Control", "private, max-age=31536000, immutable"},
                   {"X-Content-Type-Options", "nosniff"}};
  if (range) {
    auto asked = parse_byte_range(*range, size);
    if (!asked) return {416, {{"Content-Range", "bytes */" + std::to_string(size)}}, {}};
    // Both ends are inclusive, hence the - 1: "bytes=0-" on 10,000,000 bytes asks for 0-9999999
    // and is cut to 0-4194303.
    const std::uint64_t last = std::min(asked->last, asked->first + kMaxRangeBytes - 1);
    auto bytes = read_at(file.fd, asked->first, last - asked->first + 1);
    if (!bytes) return {500, {}, {}};
    reply.status = 206;
    reply.headers.emplace_back("Content-Length", std::to_string(bytes->size()));
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(asked->first) + "-" + std::to_string(last) +
                                                    "/" + std::to_string(size));
    reply.body = std::move(*bytes);
    return reply;
  }
  auto bytes = read_at(file.fd, 0, size);
  if (!bytes) return {500, {}, {}};
  reply.headers.emplace_back("Content-Length", std::to_string(bytes->size()));
  reply.body = std::move(*bytes);
  return reply;
}

}  // namespace zarp::note_videos
