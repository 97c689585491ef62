// Note images as cloud attachments, one per image, named by its identifier:
// an upload puts a stored image to the backend, a download stores the
// backend's copy as a note image (written once: two downloads of one id
// leave one file). Both answer with the backend's status, so that the sync
// engine tells an attachment the backend lacks or refuses from a failure.
//
// The blocking steps are split where the cloud account lock is taken and
// freed (see backend_attempt.h), so that the command layer can park between
// them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/note_images/note_image_files.h"
#include "zarp/note_images/note_image_store.h"

namespace zarp::cloud_auth {

inline constexpr std::chrono::seconds kAttachmentTimeout{120};
inline constexpr const char* kAttachmentsPath = "/api/v1/attachments/";

// The attachment's URL on the backend: CLOUD_INVALID_ROUTE for an id that is
// not a cloud identifier, or a URL that leaves the backend's origin.
Result<std::string> attachment_url(std::string_view backend_origin, std::string_view id);

enum class AttachmentDirection { upload, download };

struct AttachmentTransfer {
  std::string owner;
  std::string id;
  AttachmentDirection direction = AttachmentDirection::download;
  std::string url{};
  note_images::NoteImageStore store{};
  std::optional<note_images::NoteImage> image{};  // the upload's image
};

// Before the first attempt: the account's URL, the store, the upload's image
// (NOTE_IMAGE_MISSING before any request), the database checked.
Result<AttachmentTransfer> attachment_prepare(std::string owner, std::string id, AttachmentDirection direction);

// One attempt with the session obtained under the lock: the status to answer,
// or nothing after a first 401 (one more attempt, the refresh forced).
Result<std::optional<long>> attachment_send(const AttachmentTransfer& transfer, const Session& session, bool last);

}  // namespace zarp::cloud_auth
