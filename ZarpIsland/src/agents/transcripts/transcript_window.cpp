#include "agents/transcripts/transcript_window.h"

namespace zarp::native_island {

QByteArray readLastBytes(QFile& file, qint64 window) {
  const qint64 size = qMax<qint64>(0, file.size());
  if (!file.seek(qMax<qint64>(0, size - window))) return {};
  return file.readAll();
}

QByteArray readFirstBytes(QFile& file, qint64 window) {
  if (!file.seek(0)) return {};
  return file.read(window);
}

QList<QByteArray> splitRecords(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeIf([](const QByteArray& line) { return line.isEmpty(); });
  return lines;
}

}  // namespace zarp::native_island
