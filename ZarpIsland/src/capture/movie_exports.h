// What is made from a finished movie, through FFmpeg's libraries: the
// animated GIF (15 frames a second, within 800 × 800, through the palette
// filters, looping for ever) and a trimmed copy by passthrough (the packets
// copied, no frame encoded again). Each is written to a temporary name in
// the movie's folder and then moved to a free name ("clip.gif", else
// "clip (2).gif", …), so nothing there is replaced or half-written. Both
// block for the whole work: run them off the main thread.
#pragma once

#include <QSize>

#include <filesystem>
#include <optional>

namespace zarp::capture {

// The GIF beside the movie (its name with "gif" for its extension), or none.
std::optional<std::filesystem::path> makeGIF(const std::filesystem::path& movie);
// "<name> trimmed.mov" beside the movie, holding `start` to `end` seconds.
std::optional<std::filesystem::path> trim_movie(const std::filesystem::path& movie, double start, double end);
// The movie's length in seconds, when it can be read.
std::optional<double> movie_duration(const std::filesystem::path& movie);
// The size of its first picture stream in pixels (empty when none).
QSize movie_pixel_size(const std::filesystem::path& movie);

}  // namespace zarp::capture
