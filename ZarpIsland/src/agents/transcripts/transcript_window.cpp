#include "agents/transcripts/transcript_window.h"

#include <unistd.h>

#include "shared/foreign_file.h"

namespace zarp::native_island {

bool openForeignFile(QFile& file, const QString& path) {
  file.close();
  std::optional<ForeignFile> opened = ForeignFile::open(QFile::encodeName(path).toStdString());
  if (!opened) return false;
  const int fd = opened->release();
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

QByteArray readFileRange(QFile& file, qint64 from, qint64 length) {
  if (!file.isOpen() || file.handle() < 0) return {};
  QByteArray bytes(static_cast<qsizetype>(readableLength(file.handle(), from, length)), Qt::Uninitialized);
  bytes.truncate(static_cast<qsizetype>(readBoundedInto(file.handle(), from, bytes.data(), bytes.size())));
  return bytes;
}

QByteArray readLastBytes(QFile& file, qint64 window) {
  const qint64 size = qMax<qint64>(0, file.size());
  const qint64 from = qMax<qint64>(0, size - window);
  return readFileRange(file, from, size - from);
}

QByteArray readFirstBytes(QFile& file, qint64 window) { return readFileRange(file, 0, window); }

QList<QByteArray> splitRecords(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeIf([](const QByteArray& line) { return line.isEmpty(); });
  return lines;
}

}  // namespace zarp::native_island
