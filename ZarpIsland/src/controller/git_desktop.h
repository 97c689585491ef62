// What the git tab asks of the desktop: a file or folder opened with the
// user's handler, a file shown in the file manager, a preview window.
#pragma once

#include <QString>

#include "git/git_preview.h"

namespace zarp::native_island {

// Opens `target` with xdg-open, as the user would: the user's umask, no
// input, reaped on a worker so the island never waits for it.
void openForUser(const QString& target);

// The file selected in the file manager (org.freedesktop.FileManager1's
// ShowItems); without one answering, its folder opened instead.
void revealInFileManager(const QString& file);

// A read-only window of monospaced text, its diff lines coloured, with
// scroll bars that show only while it scrolls; it goes when closed.
void showGitPreview(const GitPreview& preview);

}  // namespace zarp::native_island
