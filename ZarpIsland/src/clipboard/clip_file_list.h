// A list of files on the X clipboard as file managers offer and take it:
// `text/uri-list` (RFC 2483: one URL a line, CR LF, "#" lines comments),
// GNOME's `x-special/gnome-copied-files` ("copy" or "cut", then one URL a
// line; Nautilus, Nemo, Caja and Thunar paste from it) and the paths as
// plain text for programs that take only text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clip_store.h"

namespace zarp::clip {

inline constexpr const char* kGnomeFilesType = "x-special/gnome-copied-files";

// The local files' URLs, fully encoded, in order; other lines are skipped.
std::vector<std::string> file_urls_of_uri_list(std::string_view list);
std::vector<std::string> file_urls_of_gnome_files(std::string_view list);
// The files' paths, one a line.
std::string file_paths_text(const std::vector<std::string>& urls);
// The three forms, with `text` as the plain text when the copy brought one.
std::vector<Representation> file_list_reps(const std::vector<std::string>& urls,
                                           const std::optional<std::string>& text);

}  // namespace zarp::clip
