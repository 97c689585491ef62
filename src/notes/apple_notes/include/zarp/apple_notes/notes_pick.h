// The Apple Notes folder the person picked: checked, remembered for the
// process (never on disk), and read by every later import. Linux has no
// Apple Notes: the person copies "group.com.apple.notes" from a Mac; that
// folder is accepted at its usual place under HOME, and anywhere else when it
// holds a regular file "NoteStore.sqlite".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarp/apple_notes/attachments.h"
#include "zarp/apple_notes/note_markdown.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::apple_notes {

// HOME/Library/Group Containers/group.com.apple.notes; the open failure without HOME.
Result<std::filesystem::path> expected_notes_folder();

// Where the panel opens: the expected folder when it exists, else HOME.
Result<std::string> notes_pick_start_folder();

// Where each call's private copy of the database goes; asked only once the
// call's own checks have passed.
using ScratchParent = std::function<Result<std::filesystem::path>()>;

// Null for a closed panel (the remembered folder stays); else the folder is
// checked, its folders listed, and only then remembered.
Result<Json> finish_notes_pick(const std::optional<std::string>& chosen, const ScratchParent& scratch_parent);

// Reads the chosen folders' notes from the remembered folder.
Result<Json> read_picked_notes(const std::vector<std::int64_t>& folder_ids, const Labels& labels,
                               const ScratchParent& scratch_parent, const ImageConverter& converter);

namespace notes_testing {
void forget_picked_folder();
}  // namespace notes_testing

}  // namespace zarp::apple_notes
