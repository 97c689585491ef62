// Bounded reads of an agent's file and its records: the last (or first) bytes
// of a window, split at line feeds with empty lines dropped.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace zarp::native_island {

// A failed size counts as 0, so the read starts at the beginning; a failed
// read gives no bytes.
QByteArray readLastBytes(QFile& file, qint64 window);
QByteArray readFirstBytes(QFile& file, qint64 window);
QList<QByteArray> splitRecords(const QByteArray& bytes);

}  // namespace zarp::native_island
