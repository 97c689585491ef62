/*
 * Reads, checks and writes the image files of a note image store. A read tries the owner folder
 * first and the fallback folders only when the image is missing there. Within a folder it looks
 * for one file per image type, then for an older JSON file with the image as base64, which it
 * rewrites as a typed file. Bytes from disk or base64 must pass image_bytes_valid before they are
 * returned. A write refuses a name already taken, so a stored image is not replaced.
 */
#include "zarp/note_images/note_image_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/record_members.h"

namespace zarp::note_images {

namespace stdfs = std::filesystem;

namespace {

struct Signature {
  std::string_view mime;
  std::string_view head;       // from byte 0
  std::string_view webp_tail;  // "WEBP" at byte 8, for WebP only
  // Shortest text the row can match. For WebP that is 12: 4 bytes of head, 4 skipped, 4 of tail.
  // It also keeps substr(8, 4) in image_bytes_valid from starting past the end, which would throw.
  std::size_t minimum;
};
// A type may have several rows, as GIF does; matching one of them is enough.
constexpr std::array<Signature, 5> kSignatures{{
    {"image/png", std::string_view("\x89PNG\r\n\x1a\n", 8), {}, 8},
    {"image/jpeg", std::string_view("\xff\xd8\xff", 3), {}, 3},
    {"image/webp", "RIFF", "WEBP", 12},
    {"image/gif", "GIF87a", {}, 6},
    {"image/gif", "GIF89a", {}, 6},
}};

const ImageType* type_of(std::string_view mime) {
  auto it = std::find_if(kImageTypes.begin(), kImageTypes.end(), [&](const ImageType& t) { return t.mime == mime; });
  return it == kImageTypes.end() ? nullptr : &*it;
}

std::string image_file_name(std::string_view id, const ImageType& type) {
  return std::string(id) + "." + std::string(type.extension);
}

Status read_mime(const Json& v, ImageAsset& asset) {
  asset.mime = ZARP_TRY(json_as<std::string>(v));
  return ok();
}
Status read_data(const Json& v, ImageAsset& asset) {
  asset.data = ZARP_TRY(json_as<std::string>(v));
  return ok();
}
// The order matters for the array form, which is read by position: in ["image/gif","R0lGODlh"] the
// first element is the mime, the second the data.
constexpr std::array<records::Member<ImageAsset>, 2> kAssetMembers{{
    {"mime", records::Presence::required, read_mime},
    {"data", records::Presence::required, read_data},
}};

// The size of a regular file (links followed, as the store has no links of its own), or nothing.
std::optional<std::size_t> entry_size(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

Result<NoteImage> read_older_json(const stdfs::path& dir, std::string_view id) {
  const stdfs::path path = dir / (std::string(id) + ".json");
  auto size = entry_size(path);
  if (!size) return fail(errors::kMissing);
  if (*size > kMaxAssetDataBytes) return fail(errors::kInvalid);
  auto text = read_file(path, kMaxAssetDataBytes);
  // A file that disappears between the size check and this read counts as missing.
  if (!text.ok()) return fail(errors::kMissing);
  auto json = parse_json(*text);
  if (!json.ok()) return fail(errors::kInvalid);
  auto asset = read_image_asset(*json);
  if (!asset.ok()) return fail(errors::kInvalid);
  auto bytes = decode_image_asset(*asset);
  if (!bytes) return fail(errors::kInvalid);
  // Best effort: the image is answered whatever happens to its new file or the old one.
  if (write_note_image(dir, id, asset->mime, *bytes).ok()) {
    // The JSON goes only after the typed file is written. If that write fails, the JSON stays and
    // the next read tries again.
    std::error_code ignored;
    stdfs::remove(path, ignored);
  }
  return NoteImage{asset->mime, std::move(*bytes)};
}

}  // namespace

bool is_lowercase_uuid(std::string_view text) {
  // 32 hex digits and 4 dashes. Version and variant digits are not checked, so the all-zero
  // identifier passes. With no "/" or "." let through, the text can serve as a file name inside
  // the folder.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool image_bytes_valid(std::string_view mime, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxImageBytes) return false;
  for (const Signature& s : kSignatures) {
    if (s.mime != mime || bytes.size() < s.minimum || !bytes.starts_with(s.head)) continue;
    if (s.webp_tail.empty() || bytes.substr(8, 4) == s.webp_tail) return true;
  }
  return false;
}

Result<ImageAsset> read_image_asset(const Json& value) {
  return records::read_record(value, "ImageAsset", kAssetMembers);
}

Json image_asset_json(const NoteImage& image) {
  Json out = Json::object();
  out["mime"] = image.mime;
  out["data"] = base64_encode(image.bytes);
  return out;
}

std::optional<std::string> decode_image_asset(const ImageAsset& asset) {
  // Tested on the encoded text, so oversized input is refused before any decoding.
  if (asset.data.size() > kMaxAssetDataBytes) return std::nullopt;
  auto bytes = base64_decode(asset.data);
  if (!bytes.ok() || !image_bytes_valid(asset.mime, *bytes)) return std::nullopt;
  return std::move(*bytes);
}

Result<NoteImage> read_note_image_in(const stdfs::path& dir, std::string_view id) {
  if (!is_lowercase_uuid(id)) return fail(errors::kInvalid);
  // The first type in table order whose file exists settles the answer: if that file is too large
  // or damaged, later types and the JSON file are not tried.
  for (const ImageType& type : kImageTypes) {
    const stdfs::path path = dir / image_file_name(id, type);
    auto size = entry_size(path);
    if (!size) continue;
    if (*size > kMaxImageBytes) return fail(errors::kInvalid);
    auto bytes = read_file(path, kMaxImageBytes);
    if (!bytes.ok()) return fail(errors::kMissing);
    if (!image_bytes_valid(type.mime, *bytes)) return fail(errors::kInvalid);
    return NoteImage{std::string(type.mime), std::move(*bytes)};
  }
  return read_older_json(dir, id);
}

Result<NoteImage> read_note_image(const NoteImageStore& store, std::string_view id) {
  auto own = read_note_image_in(store.dir, id);
  // Only a missing image leads to the fallback folders. A damaged file in the owner folder is
  // reported, not hidden by a good one elsewhere.
  if (own.ok() || !own.is(failure_kind(errors::kMissing))) return own;
  for (const auto& dir : store.fallback_dirs) {
    auto found = read_note_image_in(dir, id);
    // Here a damaged file is passed over like a missing one, so the caller may get "missing" at
    // the end.
    if (!found.ok()) continue;
    (void)write_note_image(store.dir, id, found->mime, found->bytes);  // a copy for the owner, best effort
    return found;
  }
  return fail(errors::kMissing);
}

// Checks only that the type is listed. The identifier and the bytes must have been checked before,
// as save_note_image and the read functions do.
Status write_note_image(const stdfs::path& dir, std::string_view id, std::string_view mime, std::string_view bytes) {
  const ImageType* type = type_of(mime);
  if (!type) return fail(errors::kInvalid);
  return write_once_atomic(dir, image_file_name(id, *type), bytes);
}

Status write_once_atomic(const stdfs::path& dir, const std::string& name, std::string_view bytes) {
  // Both failures give the same error, so a caller cannot tell a taken name from a disk problem.
  if (!ensure_private_dir(dir).ok()) return fail(errors::kStorage);
  if (!write_file_once(dir / name, bytes).ok()) return fail(errors::kStorage);
  return ok();
}

}  // namespace zarp::note_images
