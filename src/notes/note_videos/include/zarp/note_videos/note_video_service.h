// What note_video_save and the "note-video" scheme do with a store. Each call
// takes the store its caller resolved (note_images::note_image_store()), so
// tests hand in one made in a temporary folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/note_images/note_image_service.h"
#include "zarp/note_images/note_image_store.h"

namespace zarp::note_videos {

// Saves a video under a new identifier into the owner folder: null, or
// "NOTE_VIDEO_INVALID" (type, identifier, signature), "NOTE_VIDEO_TOO_LARGE"
// (over 200 MiB), "NOTE_VIDEO_STORAGE" (a video of this identifier, of any
// type, in any folder of the store; or the write failed).
Result<Json> save_note_video(const note_images::NoteImageStore& store, std::string_view id, std::string_view mime,
                             std::string_view bytes);

// The "note-video" answer: 200 with the whole file, or 206 with at most 4 MiB
// of the asked range; 416 with "Content-Range: bytes */SIZE" for an unusable
// range; 405 (not GET), 400 (bad identifier), 404 (missing or unopenable),
// 422 (too large or not its type), 500 (no store, read failure). `range` is
// the Range header when usable (note_videos::usable_header_value).
note_images::SchemeReply note_video_reply(const Result<note_images::NoteImageStore>& store, std::string_view method,
                                          std::string_view id, const std::optional<std::string>& range);

}  // namespace zarp::note_videos
