// Note image files: identifiers, the four image types, validation, and the
// reads and writes of one folder or of a whole store. An image file is named
// after its identifier and the extension of its type and never changes once
// written; an older "<id>.json" file (an ImageAsset) is migrated on read.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "zarp/base/failure_codes.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/note_images/note_image_store.h"

namespace zarp::note_images {

namespace errors {
// The whole rejection texts, shared with the front end.
inline constexpr FailureCode kStorage = FailureCode::note_image_storage;
inline constexpr FailureCode kMissing = FailureCode::note_image_missing;
inline constexpr FailureCode kInvalid = FailureCode::note_image_invalid;
}  // namespace errors

inline constexpr std::size_t kMaxImageBytes = 10'485'760;
inline constexpr std::size_t kMaxAssetDataBytes = 14'680'064;

struct ImageType {
  std::string_view mime;
  std::string_view extension;
};
// Searched in this order.
inline constexpr std::array<ImageType, 4> kImageTypes{{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/webp", "webp"},
    {"image/gif", "gif"},
}};

// The image as it crosses the command interface: its type and standard base64.
struct ImageAsset {
  std::string mime;
  std::string data;
};

struct NoteImage {
  std::string mime;
  std::string bytes;
};

// 36 bytes: lower-case hex digits with hyphens at 8, 13, 18 and 23. No
// version or variant is tested.
bool is_lowercase_uuid(std::string_view text);

// 1 to 10 MiB of bytes of a listed type, beginning with its signature.
bool image_bytes_valid(std::string_view mime, std::string_view bytes);

// The object {mime, data} (or the array [mime, data]); other members ignored.
Result<ImageAsset> read_image_asset(const Json& value);
Json image_asset_json(const NoteImage& image);

// The bytes of a usable asset, or nothing.
std::optional<std::string> decode_image_asset(const ImageAsset& asset);

// Looks in one folder: the first type whose file exists decides; then the
// older JSON file, which is migrated.
Result<NoteImage> read_note_image_in(const std::filesystem::path& dir, std::string_view id);

// The owner folder, then (only when it has nothing) each fallback folder; an
// image found in a fallback folder is copied into the owner folder.
Result<NoteImage> read_note_image(const NoteImageStore& store, std::string_view id);

// Writes "<id>.<extension>" once into the folder (created when missing).
Status write_note_image(const std::filesystem::path& dir, std::string_view id, std::string_view mime,
                        std::string_view bytes);

// Creates the folder when missing, then write_file_once: any failure, a
// taken name included, is "NOTE_IMAGE_STORAGE". Shared with the video store
// and the cloud attachments.
Status write_once_atomic(const std::filesystem::path& dir, const std::string& name, std::string_view bytes);

}  // namespace zarp::note_images
