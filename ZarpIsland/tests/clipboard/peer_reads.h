// What another X client reads from the clipboard now, type by type: the
// clipboard tests' peer program (CLIPBOARD_PEER) run as a reader.
#pragma once

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include "zarp/checkout/paths.h"

inline QMap<QString, QByteArray> read_by_peer(const QStringList& types) {
  QProcess reader;
  reader.start(QString::fromStdString(zarp::checkout::build_path(CLIPBOARD_PEER).string()),
               QStringList{QStringLiteral("read")} + types);
  // This thread's loop keeps running: it answers the reader for our own writes.
  if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 20000)) {
    reader.kill();
    reader.waitForFinished(5000);
    return {};
  }
  QMap<QString, QByteArray> out;
  for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
    const qsizetype at = line.indexOf('=');
    if (at > 0) out[QString::fromUtf8(line.left(at))] = QByteArray::fromPercentEncoding(line.mid(at + 1));
  }
  return out;
}
