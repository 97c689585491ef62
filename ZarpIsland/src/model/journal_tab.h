// The journal tab as its view reads it: the filter header, the entries with
// their rendered texts, the "[[" picker, and the composer's text, keys,
// pasted images and submission. Main thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/journal_render.h"
#include "shared/journal_thumbnails.h"

namespace zarp::native_island {

class IslandModel;

class JournalTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(int caret READ caret WRITE setCaret NOTIFY caretChanged)

 public:
  explicit JournalTab(IslandModel& model, QObject* parent = nullptr);

  QVariantMap view() const;
  QString text() const;
  void setText(const QString& text);
  // The entry's images, one per marker, in marker order.
  const std::vector<QByteArray>& images() const;
  // The composer's entry as edited: its text and the images it still holds.
  void setEntry(const QString& text, std::vector<QByteArray> images);
  int caret() const { return caret_; }
  void setCaret(int caret);

  // The rendered entry (time label first), laid out at `width`; null when
  // no entry has that id. An entry is rendered again only when what it
  // shows changed: its own text, time, images and links, the titles of the
  // tasks it may name, the look, or a picture that has finished decoding.
  QTextDocument* document(const QString& id, double width);
  // How many times an entry has been rendered so far.
  int renders() const { return renders_; }
  // The general and fixed fonts the entries are drawn in.
  void setFonts(const QString& family, const QString& fixedFamily);

  // A key in the composer (Qt key and modifiers); true when it was taken:
  // the picker's arrows, Return and Tab, and submitting the entry. Nothing
  // is taken while an input method composes.
  Q_INVOKABLE bool editorKey(int key, int modifiers, bool composing);
  Q_INVOKABLE void insertSuggestion(int index);
  Q_INVOKABLE void submit();
  Q_INVOKABLE void showAll();
  // Paste: an image on the clipboard (and no text) goes into the entry at
  // the caret; true when it did.
  Q_INVOKABLE bool pasteImage();
  // A link in a saved entry: a task reference selects the task on the map,
  // a web link opens; anything else does nothing.
  Q_INVOKABLE void openLink(const QString& url);
  // The caret the editor should take after an insertion, or -1.
  Q_INVOKABLE int takeCaretAfterInsert();

  // Where web links go (the desktop's browser unless replaced).
  std::function<void(const QUrl&)> openUrl;

 signals:
  void changed();
  void caretChanged();

 private:
  JournalStyle style() const;
  QString tr(const struct Localized& pair) const;
  std::string renderKey(const IslandNote& note, const JournalStyle& style);
  // Raised whenever the tasks' ids or titles change, the rest of a snapshot
  // aside.
  std::int64_t tasksVersion();
  void pictureReady(const QString& file);

  IslandModel& model_;
  int caret_ = 0;
  QString family_, fixedFamily_;
  struct Rendered {
    std::string key;  // what it was rendered from
    std::unique_ptr<QTextDocument> doc;
    QStringList waiting;        // picture files it drew as placeholders while they decoded
    bool missing = false;       // an image without its file: tried again with the next snapshot
    std::int64_t revision = 0;  // the snapshot it was rendered in
  };
  std::map<QString, Rendered> rendered_;
  JournalThumbnails thumbnails_;
  int renders_ = 0;
  std::int64_t tasksRevision_ = -1;
  std::int64_t tasksVersion_ = 0;
  std::string tasksDigest_;
};

}  // namespace zarp::native_island
