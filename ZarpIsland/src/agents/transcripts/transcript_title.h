// A Claude Code session's title and the model of its latest reply, found in
// its transcript without parsing the whole file: the title from the few
// lines that carry a title record (the last 256 KiB, then the first), the
// model by byte searches in the first 600 bytes of each line from the end.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarp::native_island {

inline constexpr qint64 kTranscriptTitleWindow = 262144;

std::optional<QString> readTranscriptTitle(const QString& path);
std::optional<QString> titleFromTranscriptData(const QByteArray& bytes);
std::optional<QString> latestClaudeModel(const QString& path);
std::optional<QString> claudeModelFromTranscriptData(const QByteArray& bytes);

}  // namespace zarp::native_island
