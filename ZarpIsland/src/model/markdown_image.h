// The picture behind a Markdown image link of a session's transcript, as a
// PNG data URL: only for a reference that the transcript itself shows as an
// image link, only for an image file of this machine (at most 20 MiB), read
// scaled so its longer side is at most 1600 pixels and turned upright, and
// at most 10 MiB of PNG. Any thread (the session bridge's caller).
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "agents/session/transcript_reader.h"

namespace zarp::native_island {

inline constexpr qsizetype kImageReferenceLimit = 8192;
inline constexpr qint64 kImageFileLimit = 20971520;
inline constexpr int kImageLongestSide = 1600;
inline constexpr qsizetype kImagePngLimit = 10485760;

// "png", "jpg", "jpeg", "gif", "webp", "heic", "tiff", "bmp".
bool isImageFileExtension(const QString& extension);
std::optional<QString> markdownImageData(const QString& reference, const QList<AgentTranscriptItem>& items,
                                         const QString& workingFolder);

}  // namespace zarp::native_island
