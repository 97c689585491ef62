// Bounded reads of an agent's file and its records: the last (or first) bytes
// of a window, split at line feeds with empty lines dropped. The files are
// named by other programs (a hook's transcript path), so they are opened as
// foreign files (shared/foreign_file.h): no link followed, nothing but a
// regular file, no read unbounded in bytes or time.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace zarp::native_island {

// Opens `path` read-only into `file` as a foreign file; false (and `file`
// closed) for a link, a FIFO, a device, a folder or a missing file.
bool openForeignFile(QFile& file, const QString& path);

// At most `length` bytes from `from` (fewer at the end of the file or when
// the read runs out of time); a failed read gives no bytes.
QByteArray readFileRange(QFile& file, qint64 from, qint64 length);
// A failed size counts as 0, so the read starts at the beginning; a failed
// read gives no bytes.
QByteArray readLastBytes(QFile& file, qint64 window);
QByteArray readFirstBytes(QFile& file, qint64 window);
QList<QByteArray> splitRecords(const QByteArray& bytes);

}  // namespace zarp::native_island
