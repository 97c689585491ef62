/*
 * Uploads and downloads note image attachments, one attempt per call. attachment_prepare gathers
 * what a transfer needs before a session is involved: the URL, the image store and, for an upload,
 * the image itself. attachment_send then sends it and answers with the reply's status, or with an
 * empty optional when a 401 may be retried. A downloaded image is checked and stored before its
 * 200 is reported.
 */
#include "zarp/cloud_auth/attachments.h"

#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/backend_attempt.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/cloud_auth/config.h"
#include "zarp/db/main_database.h"
#include "zarp/net/http.h"

namespace zarp::cloud_auth {

namespace {

using note_images::NoteImage;

// A 413 names the quota only through the backend's error code; any other
// 413 (another body, HTML, an unreadable one) is answered as the status.
Result<std::optional<long>> upload_status(const net::Reply& reply) {
  if (reply.status != 413) return std::optional<long>(reply.status);
  // read_cloud_reply fails on an oversized body, and that falls through to the plain 413 too.
  Result<CloudReply> read = read_cloud_reply(reply);
  if (read.ok() && read->body.is_object()) {
    auto error = read->body.find("error");
    if (error != read->body.end() && error->is_object()) {
      auto code = error->find("code");
      if (code != error->end() && code->is_string() && *code == "ATTACHMENT_QUOTA_EXCEEDED")
        return fail(FailureCode::attachment_quota_exceeded);
    }
  }
  return std::optional<long>(413);
}

// A 200's image stored in the owner folder, unless it is there already.
Result<std::optional<long>> store_download(const AttachmentTransfer& transfer, const net::Reply& reply) {
  if (reply.body_exceeded) return fail(FailureCode::cloud_reply_too_large);
  const std::string mime = visible_content_type(reply);
  // The URL check accepts upper-case hex digits but the store does not, so the id is checked again
  // before it names a file.
  if (!note_images::is_lowercase_uuid(transfer.id) || !note_images::image_bytes_valid(mime, reply.body))
    return fail(FailureCode::note_image_invalid);
  if (note_images::read_note_image_in(transfer.store.dir, transfer.id).ok()) return std::optional<long>(200);
  Status written = note_images::write_note_image(transfer.store.dir, transfer.id, mime, reply.body);
  // A download of the same id that finished first took the name: the image
  // is on the device all the same, and one file holds it.
  if (!written.ok() && !note_images::read_note_image_in(transfer.store.dir, transfer.id).ok()) return written.failure();
  return std::optional<long>(200);
}

}  // namespace

Result<std::string> attachment_url(std::string_view backend_origin, std::string_view id) {
  // Checked before joining, so the id cannot add a path segment or a query.
  if (!is_cloud_identifier(id)) return fail(FailureCode::cloud_invalid_route);
  return cloud_fixed_route(backend_origin, std::string(kAttachmentsPath) + std::string(id));
}

Result<AttachmentTransfer> attachment_prepare(std::string owner, std::string id, AttachmentDirection direction) {
  AttachmentTransfer transfer{std::move(owner), std::move(id), direction};
  {
    db::sqlite::Connection conn = ZARP_TRY(db::db_open());
    CloudAccount account = ZARP_TRY(cloud_account_load(conn, transfer.owner));
    transfer.url = ZARP_TRY(attachment_url(account.config.backend_url, transfer.id));
  }
  transfer.store = ZARP_TRY(note_images::note_image_store());
  // Read now so that attachment_send may use transfer.image without a check on the upload path.
  if (direction == AttachmentDirection::upload)
    transfer.image = ZARP_TRY(note_images::read_note_image(transfer.store, transfer.id));
  ZARP_TRY(open_cloud_database());
  return transfer;
}

Result<std::optional<long>> attachment_send(const AttachmentTransfer& transfer, const Session& session, bool last) {
  const bool upload = transfer.direction == AttachmentDirection::upload;
  net::Request request = cloud_http_request(upload ? "PUT" : "GET", transfer.url, kAttachmentTimeout);
  set_bearer(request, session.access_token);
  if (upload) {
    request.headers.push_back({"Content-Type", transfer.image->mime});
    request.body = transfer.image->bytes;
  } else {
    // Only a download needs room for an image; an upload's reply keeps the limit set by
    // cloud_http_request.
    request.body_limit = note_images::kMaxImageBytes;
  }
  const net::Outcome outcome = cloud_sender()(request);
  if (std::holds_alternative<net::TransportFailure>(outcome)) return fail(FailureCode::cloud_network_error);
  const auto& reply = std::get<net::Reply>(outcome);
  // Asked after the wait and before anything is stored, so a reply for an owner who is no longer
  // active writes no image.
  ZARP_TRY_STATUS(ensure_still_active(transfer.owner));
  if (reply.status >= 300 && reply.status < 400) return fail(FailureCode::cloud_invalid_reply);
  // An empty optional asks for another attempt. With last set, the 401 is returned as an ordinary
  // status.
  if (reply.status == 401 && !last) return std::optional<long>();
  if (upload) return upload_status(reply);
  if (reply.status != 200) return std::optional<long>(reply.status);
  return store_download(transfer, reply);
}

}  // namespace zarp::cloud_auth
