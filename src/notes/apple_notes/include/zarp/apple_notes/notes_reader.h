// What the two Apple Notes commands do with an opened database: list the
// note folders with their note counts, and read every note of chosen folders
// as Markdown, counting the locked and the unreadable ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarp/apple_notes/attachments.h"
#include "zarp/apple_notes/note_markdown.h"
#include "zarp/apple_notes/notes_database.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::apple_notes {

inline constexpr std::size_t kMaxFolderIds = 1000;

// [{id, name, account, count}], by account name then title; folder types 1
// and 3 left out, folders without notes listed with 0.
Result<Json> list_notes_folders(NotesDatabase& database);

// {notes: [{sourceId, title, folder, createdAt, modifiedAt, markdown}] newest
// first, locked, failed}.
Result<Json> read_notes(NotesDatabase& database, const std::vector<std::int64_t>& folder_ids, const Labels& labels,
                        const ImageConverter& converter);

// Seconds since 2001-01-01 UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ"; outside the
// representable range, the Unix epoch.
std::string apple_date_to_iso(double seconds);

// The labels argument: {table, drawing, attachment}, every key a required text.
Result<Labels> read_labels(const Json& value);

}  // namespace zarp::apple_notes
