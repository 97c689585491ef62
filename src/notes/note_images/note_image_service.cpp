/*
 * Puts the file functions behind the save and load commands and the image scheme. The commands
 * pass on the error texts of the lower layer, while the scheme turns each outcome into an HTTP
 * status.
 */
#include "zarp/note_images/note_image_service.h"

namespace zarp::note_images {

Result<Json> save_note_image(const NoteImageStore& store, std::string_view id, const ImageAsset& asset) {
  // Must come before the read below: that read also fails for a bad identifier, and a failed read
  // here means the identifier is free.
  if (!is_lowercase_uuid(id)) return fail(errors::kInvalid);
  auto bytes = decode_image_asset(asset);
  if (!bytes) return fail(errors::kInvalid);
  // Only the owner folder counts: an older JSON file there is an image too (and this read migrates it).
  if (read_note_image_in(store.dir, id).ok()) return fail(errors::kStorage);
  // Concurrent saves of one type can all get past the read above; the write then lets one through
  // and gives the others the storage error.
  ZARP_TRY_STATUS(write_note_image(store.dir, id, asset.mime, *bytes));
  return Json(nullptr);
}

Result<Json> load_note_image(const NoteImageStore& store, std::string_view id) {
  auto image = ZARP_TRY(read_note_image(store, id));
  return image_asset_json(image);
}

std::string scheme_path(std::string_view uri) {
  // After "scheme://host": the path starts at the first "/" past the authority.
  std::string_view rest = uri;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    // "?" and "#" end the host as well, so "localhost?x" leaves "?x" and then an empty path, and a
    // "/" inside a query is not taken for the start of the path.
    auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return std::string(rest);
}

bool note_schemes_refused(std::string_view webview_label) { return webview_label.starts_with("plugin-dev-"); }

SchemeReply note_image_reply(const Result<NoteImageStore>& store, std::string_view method, std::string_view id) {
  // The order decides which status wins: without a store even a POST with a bad identifier gets
  // 500.
  if (!store.ok()) return {500, {}, {}};
  if (method != "GET") return {405, {}, {}};
  // Without this test a bad identifier would come back from the read as invalid and be answered
  // 422.
  if (!is_lowercase_uuid(id)) return {400, {}, {}};
  auto image = read_note_image(*store, id);
  if (!image.ok()) return {image.is(failure_kind(errors::kMissing)) ? 404 : 422, {}, {}};
  SchemeReply reply;
  // The length is taken before the body is moved out below. Caching for a year as immutable relies
  // on an identifier keeping its image once written.
  reply.headers = {{"Content-Type", image->mime},
                   {"Content-Length", std::to_string(image->bytes.size())},
                   {"Cache-Control", "private, max-age=31536000, immutable"},
                   {"X-Content-Type-Options", "nosniff"}};
  reply.body = std::move(image->bytes);
  return reply;
}

}  // namespace zarp::note_images
