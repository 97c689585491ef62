// One attachment of an Apple Note as Markdown can hold it: an inline token's
// alternative text, a table as a Markdown table, an image as a data URI (a
// HEIC, HEIF, TIFF or BMP converted to JPEG first), anything else a bracketed
// placeholder in the user's language. Every problem ends in a placeholder.
// Names that come from the database (media identifier, generation, file
// name, account) are single path segments; what is opened must be a regular
// file whose real path lies inside the picked folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarp/apple_notes/note_markdown.h"
#include "zarp/apple_notes/notes_database.h"

namespace zarp::apple_notes {

inline constexpr std::size_t kMaxTableCells = 10'000;
inline constexpr std::uint64_t kMaxSourceBytes = 41'943'040;
inline constexpr std::uint64_t kMaxImageBytes = 10'485'760;

// The image converter: `program thumbnail SRC OUT.jpg[Q=85] 2560 --height
// 2560 --size down` (libvips: JPEG at quality 85, the longer side at most
// 2560 pixels), argv only, bounded by `limit`; then a placeholder.
struct ImageConverter {
  std::filesystem::path program = "/usr/bin/vips";
  std::chrono::milliseconds limit{60'000};
};

// Converts `source` into the JPEG `output`; false on any failure.
bool convert_to_jpeg(const ImageConverter& converter, const std::filesystem::path& source,
                     const std::filesystem::path& output);

struct AttachmentContext {
  NotesDatabase& database;
  std::optional<std::string> account;  // the owner's identifier: names its "Accounts" folder
  const Labels& labels;
  const ImageConverter& converter;
};

RenderedAttachment render_attachment(AttachmentContext& context, const std::string& id, const std::string& uti);
// Inside table cells: inline tokens as text, everything else the attachment placeholder.
RenderedAttachment render_cell_attachment(AttachmentContext& context, const std::string& id, const std::string& uti);

// The table block of a table's (gzipped) mergeable data, or nothing.
std::optional<std::string> render_table_data(AttachmentContext& context, std::string_view blob);

// "image/png", "image/jpeg", "image/gif" or "image/webp" by the first bytes, or nothing.
std::optional<std::string> sniff_image_type(std::string_view bytes);

// A name from the database usable as one path segment: not empty, ".", ".."
// and without "/" or NUL.
bool is_single_segment(std::string_view name);

}  // namespace zarp::apple_notes
