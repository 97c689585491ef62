// What the commands note_image_save / note_image_read and the "note-image"
// scheme do with a store. Each call takes the store it resolved for itself
// (note_image_store()), so tests hand in one made in a temporary folder.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/note_images/note_image_files.h"
#include "zarp/note_images/note_image_store.h"

namespace zarp::note_images {

// Saves an image under a new identifier into the owner folder: null, or
// "NOTE_IMAGE_INVALID" / "NOTE_IMAGE_STORAGE" (an image already there).
Result<Json> save_note_image(const NoteImageStore& store, std::string_view id, const ImageAsset& asset);

// {mime, data}, or "NOTE_IMAGE_INVALID" / "NOTE_IMAGE_MISSING".
Result<Json> load_note_image(const NoteImageStore& store, std::string_view id);

// One HTTP answer of a scheme that the shell hands back to the web view.
struct SchemeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  std::string body;
};

// The identifier a note scheme's URL names: the path without the query,
// every leading "/" removed, verbatim (no percent-decoding).
std::string scheme_path(std::string_view uri);

// Whether a web view may not load the note schemes: plugin development views
// ("plugin-dev-" labels) run code that is not ours.
bool note_schemes_refused(std::string_view webview_label);

// The "note-image" answer: 200 with the image; 405 for another method than
// GET, 400 for a bad identifier, 404 missing, 422 unusable, 500 without a
// store. Errors carry no headers and no body.
SchemeReply note_image_reply(const Result<NoteImageStore>& store, std::string_view method, std::string_view id);

}  // namespace zarp::note_images
