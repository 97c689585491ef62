// The media files of a granted vault (images, video, audio, PDF): their list,
// one image's bytes, a new attachment written once, and the "vault-file"
// scheme that serves them to the web view in pieces of at most 4 MiB. All
// stand on the grant check, the path rules and the confined parent folder; a
// link at the last segment is followed only to a file inside the root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/note_images/note_image_service.h"
#include "zarp/obsidian_vault/vault_grants.h"

namespace zarp::obsidian_vault {

inline constexpr std::uint64_t kMaxImageReadBytes = 33'554'432;
inline constexpr std::uint64_t kMaxMediaSaveBytes = 209'715'200;
inline constexpr std::uint64_t kMaxUnrangedBytes = 33'554'432;
inline constexpr std::uint64_t kMaxPieceBytes = 4'194'304;

// The media type of a file name by its extension (after the last "."),
// without regard to letter case; nothing for a name that is no media file.
std::optional<std::string_view> media_type_for(std::string_view name);
bool is_media_name(std::string_view name);
// Longer than, and ending (lower-cased) in, an image extension.
bool is_image_name(std::string_view name);

// The relative path of every media file, sorted (at most 50000).
Result<Json> vault_media(VaultGrantStore& grants, const std::string& root);

// The bytes of one image (at most 32 MiB) as a raw byte reply (Json::binary).
Result<Json> vault_read_image(VaultGrantStore& grants, const std::string& root, const std::string& path);

// Writes a new attachment that never replaces anything: {"status": "written",
// "hash", "size", "modifiedMs"} or {"status": "exists"}. `root` and `path`
// come percent-encoded in the request headers (an unusable one is empty).
Result<Json> vault_save_media(VaultGrantStore& grants, const std::string& root, const std::string& path,
                              std::string_view bytes);

// A header value of save_media: percent-decoded; "" when it is not valid UTF-8.
std::string decode_media_header(std::string_view value);

// One "vault-file" answer. `path` is the URL path without its query and
// leading "/": the percent-encoding of (percent-encoded root, "/", relative
// path). `range` is the Range header when usable. Refusals carry no headers
// and no body (416 carries only "Content-Range").
note_images::SchemeReply vault_file_reply(Result<VaultGrantStore*> grants, bool is_get, std::string_view path,
                                          const std::optional<std::string>& range);

}  // namespace zarp::obsidian_vault
