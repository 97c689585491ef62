// Capture files: the names captures get, where saved copies go (the user's
// Pictures and Videos folders from the XDG user dirs, else ~/Pictures and
// ~/Videos)
// and how a saved name is made unique, the private working folder for
// exported screenshots and recordings, and the files that stand for one
// result card. Main thread; nothing here shows an error.
#pragma once

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <optional>

#include "capture/capture_types.h"

namespace zarp::capture {

struct CaptureKind {
  const char* en;
  const char* zh;
};
inline constexpr CaptureKind kScreenshotKind{"Screenshot", "截图"};
inline constexpr CaptureKind kRecordingKind{"Recording", "录屏"};

// "Zarp " + the kind in the island's language + " " + "yyyy-MM-dd HH.mm.ss"
// of `when` in local time + "." + `extension`.
QString captureFileName(const CaptureKind& kind, const QDateTime& when, const QString& extension);

// The folder xdg-user-dir names for PICTURES (VIDEOS when `video`) in
// `$XDG_CONFIG_HOME/user-dirs.dirs`, else "~/Pictures" ("~/Videos") as the
// XDG defaults name them. Not looked for; `save` creates it.
std::filesystem::path save_folder(bool video);
// `folder`/`name`, else the first free of "stem (2).ext", "stem (3).ext", …
// (every " (n)" of the counter tried is taken out of the stem first, so
// "clip (1).mov" next to itself becomes "clip (2).mov").
std::filesystem::path unique_in(const std::filesystem::path& folder, const QString& name);
std::filesystem::path uniqueSaveURL(const QString& name, bool video);

// The private working folder (0700) for exported screenshots, recordings and
// the files made from them: "capture" in the program's private runtime
// folder. None when it cannot be had.
std::optional<std::filesystem::path> capture_work_folder();
// Where recordings, their GIFs and trimmed movies are kept: "recordings"
// (0700) in the program's data folder ($XDG_DATA_HOME/<identifier>), which
// lasts, unlike the runtime folder (memory, emptied at logout). The history
// removes one with the last entry that names it. None when it cannot be had.
std::optional<std::filesystem::path> recordings_folder();
// Removes working files last changed more than `max_age_seconds` before
// `now` (the start of a run leaves a day's files for cards still shown).
void prune_work_files(const std::filesystem::path& folder, std::filesystem::file_time_type now,
                      double max_age_seconds = 86400);

// The files that stand for one card's result.
struct CaptureFiles {
  std::optional<std::filesystem::path> savedURL;  // the user's copy, after a save
  std::optional<std::filesystem::path> exported;  // a screenshot's working PNG
};

// The file for dragging, opening and mail: a video's own file; a
// screenshot's saved copy, else its working PNG (written once, 0600).
std::optional<std::filesystem::path> fileURL(const CaptureResult& result, CaptureFiles& files,
                                             const std::optional<std::filesystem::path>& work_folder);
// A screenshot's PNG under a fresh name in Pictures, a recording's file
// copied under its own name into Videos; `savedURL` set on success.
// Written to a temporary name in the target folder and renamed without
// replacing, so nothing of the user's is ever overwritten.
bool save(const CaptureResult& result, CaptureFiles& files, const QDateTime& when = QDateTime::currentDateTime());
// The same into `folder` (tests, and callers that chose it).
bool save_into(const CaptureResult& result, CaptureFiles& files, const std::filesystem::path& folder,
               const QDateTime& when);

// What the card shows: a screenshot's own picture; a recording's frame at
// 0.1 s fitted into 600 × 600 (none when it cannot be read).
std::optional<QImage> previewImage(const CaptureResult& result);

// A movie's length in seconds; none when the file cannot be read or does
// not say. Reads the file: off the main thread.
std::optional<double> movie_seconds(const std::filesystem::path& file);
// The recording card's size text ("1.2 MB"; 0 bytes when unreadable).
QString movie_size_text(const std::filesystem::path& file);

}  // namespace zarp::capture
