// The pictures of the journal's entries, decoded at the size they are drawn
// on a pool of threads of their own, never on the GUI thread: the reader is
// given the drawn size, so a JPEG decodes at a fraction of its pixels and no
// picture is kept at full size. A picture is drawn at most 120 high and 360
// wide, never enlarged, and decoded at that size times the screen's pixel
// ratio. Main thread only; the decoding runs on the pool.
#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <map>
#include <set>

namespace zarp::native_island {

struct JournalThumbnail {
  QImage image;  // null when the file does not decode
  QSizeF drawn;  // the size it is drawn at, in points
};

// The size a picture of `size` is drawn at in an entry.
QSizeF journal_picture_size(QSizeF size);

// Reads `file` at its drawn size times `pixelRatio`: what the pool runs.
JournalThumbnail decode_journal_thumbnail(const QString& file, qreal pixelRatio);

class JournalThumbnails : public QObject {
  Q_OBJECT

 public:
  explicit JournalThumbnails(QObject* parent = nullptr);
  // Waits for the decoding under way; nothing it finds is told.
  ~JournalThumbnails() override;

  // The thumbnail of `file` once decoded; null while it decodes, the first
  // ask starting it.
  const JournalThumbnail* find(const QString& file);

 signals:
  // The thumbnail of `file` has come (find answers it now).
  void ready(const QString& file);

 private:
  void arrived(const QString& file, JournalThumbnail thumbnail);

  QThreadPool pool_;
  std::map<QString, JournalThumbnail> done_;
  std::set<QString> decoding_;
};

}  // namespace zarp::native_island
