// Journal entries drawn as rich text: our own reader of the entries' small
// Markdown dialect (headings, check boxes, bullets, numbered items, quotes,
// fenced code, pipe tables; emphasis, strong, code spans, strikethrough and
// web links inline; "[[name]]" task references; images by marker, drawn
// from thumbnails decoded elsewhere) into a QTextDocument. Qt's own
// Markdown reader speaks another dialect.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/snapshot.h"
#include "shared/journal_thumbnails.h"

namespace zarp::native_island {

struct JournalStyle {
  bool light = false;
  double size = 12.5;   // the base size; headings, code and cells follow from it
  QString family;       // the desktop's general font (empty: the application's)
  QString fixedFamily;  // its fixed-width font
  QStringList imageDirs;
  bool english = true;
};

// One line's block syntax.
struct JournalBlock {
  QString text;
  int rawPrefix = 0;
  QString marker;
  int indent = 0;
  int heading = 0;
  bool code = false;
  bool quote = false;
};
JournalBlock classify_journal_line(const QString& line);

// Links that lead somewhere: "zarp-task://<id>" for a resolved reference,
// else only http and https.
inline constexpr const char* kTaskLinkScheme = "zarp-task";
bool is_web_link(const QString& url);

// An entry's picture file as it is drawn: its thumbnail, or null while it is
// still being decoded (the entry shows the placeholder meanwhile).
using JournalPictures = std::function<const JournalThumbnail*(const QString& file)>;

// What a render could not draw yet: the picture files still decoding, and
// whether an image had no file (it may come with a later snapshot).
struct JournalRenderOutcome {
  QStringList waiting;
  bool missing = false;
};

// Without `pictures` every image shows as the placeholder.
std::unique_ptr<QTextDocument> render_journal_text(const IslandNote& note, const std::vector<IslandTask>& tasks,
                                                   const JournalStyle& style, const JournalPictures& pictures = {},
                                                   JournalRenderOutcome* outcome = nullptr);

// The entry's time in the local zone as "HH:mm" when `at` is an ISO 8601
// date-time with fractional seconds, else "Today".
QString journal_time_label(const QString& at, bool english);
// Puts the label and a tab before the entry's first paragraph.
void prefix_time_label(QTextDocument& doc, const QString& label, const JournalStyle& style);
// The height the text needs at `width`: at least 20 points.
double journal_text_height(QTextDocument& doc, double width);
double journal_text_width(double islandWidth);

// The image file of a name in the first folder that holds one; names are
// letters, digits and "-" only.
std::optional<QString> find_journal_image(const QString& name, const QStringList& dirs);

}  // namespace zarp::native_island
