/*
 * Carries a journal entry into a text document and back. Building replaces the markers by pictures
 * named after a hash of their bytes and returns a map from name to bytes; reading walks the blocks
 * and looks those names up again. The map from the build must therefore be kept with the document,
 * or its images are lost on reading.
 */
#include "shared/journal_editor_text.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>

#include "shared/journal_edit.h"

namespace zarp::native_island {

namespace {

// Named by content: the same picture keeps its name across rebuilds, and a
// name never shows another picture from a cache.
QString image_name(const QByteArray& bytes) {
  return QStringLiteral("zarp-journal-image:") +
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

QSizeF fit_within(QSizeF image, QSizeF bound) {
  // The 1.0 rules out enlarging, and the inner maxima avoid a division by zero for an empty size:
  // 320 by 72 in 160 by 36 gives a scale of 0.5.
  const double s =
      std::min({1.0, bound.height() / std::max(image.height(), 1.0), bound.width() / std::max(image.width(), 1.0)});
  return image * s;
}

QSizeF journal_thumbnail_size(QSizeF image) { return fit_within(image, {160, 36}); }

std::map<QString, QByteArray> build_editor_text(QTextDocument& doc, const QString& text,
                                                const std::vector<QByteArray>& images) {
  std::map<QString, QByteArray> sources;
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  const QStringList pieces = text.split(QChar(kImageMarker));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Splitting puts the first marker between pieces 0 and 1, so piece i follows image i - 1 and
    // piece 0 has none before it.
    if (i >= 1 && static_cast<std::size_t>(i) <= images.size()) {
      const QByteArray& bytes = images[static_cast<std::size_t>(i - 1)];
      const QImage image = QImage::fromData(bytes);
      if (!image.isNull()) {
        const QString name = image_name(bytes);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        const QSizeF size = journal_thumbnail_size(QSizeF(image.size()));
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.insertImage(format);
        sources[name] = bytes;
      }
    }
    cursor.insertText(pieces[i]);
  }
  cursor.endEditBlock();
  return sources;
}

EditorEntry editor_entry(const QTextDocument& doc, const std::map<QString, QByteArray>& sources) {
  EditorEntry entry;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block != doc.begin()) entry.text += u'\n';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const auto source = format.isImageFormat() ? sources.find(format.toImageFormat().name()) : sources.end();
      // Equal pictures side by side can share one fragment, so each marker character adds its own
      // image.
      for (const QChar c : fragment.text()) {
        if (c == QChar(kImageMarker)) {
          // Dropping the marker together with its image keeps markers and images equal in number
          // and order.
          if (source == sources.end()) continue;
          entry.images.push_back(source->second);
          entry.text += c;
        } else {
          entry.text += c == QChar::LineSeparator ? QChar(u'\n') : c;
        }
      }
    }
  }
  return entry;
}

}  // namespace zarp::native_island
