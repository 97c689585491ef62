// The unsaved journal entry inside the composer's text document: each image
// marker (U+FFFC) of the entry becomes the pasted image as a small inline
// picture, and the document read back gives the entry's text and its images
// in marker order. The document's own image objects are its markers, so the
// editor's caret counts an image as one character, as the entry does.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <map>
#include <vector>

namespace zarp::native_island {

// `image` scaled as a whole to fit in `bound`, never enlarged.
QSizeF fit_within(QSizeF image, QSizeF bound);
// An image's size in the editor: at most 36 points tall and 160 wide, never
// enlarged.
QSizeF journal_thumbnail_size(QSizeF image);

// Replaces what `doc` holds by the entry (one undo step): its text, and at
// each marker whose image decodes that image, shown at its thumbnail size.
// A marker whose image is missing or does not decode gives nothing. Answers
// the bytes that each image of the document stands for, by image name.
std::map<QString, QByteArray> build_editor_text(QTextDocument& doc, const QString& text,
                                                const std::vector<QByteArray>& images);

struct EditorEntry {
  QString text;  // paragraphs joined by line feeds, a marker per image
  std::vector<QByteArray> images;
  friend bool operator==(const EditorEntry&, const EditorEntry&) = default;
};
// The entry as the document holds it now; images not in `sources` (and
// marker characters that are no image) are left out.
EditorEntry editor_entry(const QTextDocument& doc, const std::map<QString, QByteArray>& sources);

}  // namespace zarp::native_island
