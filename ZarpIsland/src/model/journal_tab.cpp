/*
 * Adapts the model's journal state to a Qt view and turns the view's keys, pastes and link clicks
 * into calls on the model. Draft text, draft images, task filter and highlighted picker row live
 * in the model, while the caret and a cache of rendered entries are kept here. An edit goes to a
 * model setter, and the model's change signal is passed on as changed(), which tells the view to
 * read its properties again. Entries are rendered lazily: document() compares a key built from
 * everything the entry shows and rebuilds only on a difference. Pictures still decoding are drawn
 * as placeholders, and their arrival discards the affected documents.
 */
#include "model/journal_tab.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QVariantList>
#include <algorithm>

#include "model/island_model.h"
#include "shared/journal_edit.h"
#include "shared/journal_texts.h"
#include "shared/png_encoding.h"

namespace zarp::native_island {

namespace jt = journal_texts;

namespace {

QString journal_qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

JournalTab::JournalTab(IslandModel& model, QObject* parent)
    : QObject(parent), openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }), model_(model) {
  connect(&model_, &IslandModel::changed, this, &JournalTab::changed);
  connect(&thumbnails_, &JournalThumbnails::ready, this, &JournalTab::pictureReady);
  // The model asks for the caret at the moment it inserts an image; without this hook it would put
  // the image at the end of the text.
  model_.journalCaret = [this] { return caret_; };
}

QString JournalTab::tr(const Localized& pair) const { return journal_qs(pair.pick(model_.english())); }

JournalStyle JournalTab::style() const {
  JournalStyle s;
  s.light = model_.light();
  s.size = model_.fontPt() + 1.5;
  s.family = family_;
  s.fixedFamily = fixedFamily_;
  s.english = model_.english();
  if (const auto& dirs = model_.snapshot().imageDirs)
    for (const auto& dir : *dirs) s.imageDirs << journal_qs(dir);
  return s;
}

void JournalTab::setFonts(const QString& family, const QString& fixedFamily) {
  family_ = family;
  fixedFamily_ = fixedFamily;
  // Fonts are not part of renderKey(), so cached documents would keep the old ones unless dropped
  // here. This also destroys every document that document() has handed out.
  rendered_.clear();
}

QVariantMap JournalTab::view() const {
  QVariantMap v;
  const auto& filter = model_.filter();
  const IslandTask* filtered = filter ? model_.snapshot().task(*filter) : nullptr;
  v["header"] = filtered ? tr(jt::kFilterBefore) + journal_qs(filtered->title) + tr(jt::kFilterAfter) : QString();
  v["showAll"] = tr(jt::kShowAll);
  QVariantList entries;
  for (const IslandNote* note : model_.journalEntries()) entries << journal_qs(note->id);
  v["entries"] = entries;
  v["lastEntry"] = entries.isEmpty() ? QString() : entries.last().toString();
  v["empty"] = tr(jt::kEmpty);
  // This can be true while the suggestions are empty; editorKey() then leaves the arrows and Tab
  // alone, and Return follows the submit rules.
  const auto query = open_reference_query(text());
  v["picker"] = query.has_value();
  v["pickerHint"] = tr(jt::kPickerHint);
  QVariantList rows;
  for (const IslandTask* task : reference_suggestions(model_.snapshot().tasks, text()))
    rows << QVariantMap{{"id", journal_qs(task->id)}, {"title", journal_qs(task->title)}};
  v["suggestions"] = rows;
  v["referenceIndex"] = model_.referenceIndex();
  v["captureTip"] = tr(jt::kCaptureTip);
  v["captureLabel"] = tr(jt::kCaptureLabel);
  v["editorLabel"] = tr(jt::kEditorLabel);
  v["images"] = static_cast<int>(model_.journalImages().size());
  v["reduceMotion"] = model_.reduceMotion();
  return v;
}

QString JournalTab::text() const { return model_.journalText(); }
void JournalTab::setText(const QString& text) { model_.setJournalText(text); }

const std::vector<QByteArray>& JournalTab::images() const { return model_.journalImages(); }

void JournalTab::setEntry(const QString& text, std::vector<QByteArray> images) {
  if (model_.journalImages() != images) {
    // Images are replaced before the text because setJournalText() notifies at once, and listeners
    // must find markers and images already matching.
    model_.journalImages() = std::move(images);
    // The text may be the same (an image replaced by another): say so anyway.
    if (model_.journalText() == text) emit changed();
  }
  model_.setJournalText(text);
}

void JournalTab::setCaret(int caret) {
  if (caret_ == caret) return;
  caret_ = caret;
  emit caretChanged();
}

// Works in two steps: an unchanged snapshot revision returns at once, and a new revision raises
// the version only if the digest of ids and titles differs. A snapshot that changes other task
// data therefore leaves rendered entries valid.
std::int64_t JournalTab::tasksVersion() {
  const IslandSnapshot& snapshot = model_.snapshot();
  if (snapshot.revision == tasksRevision_) return tasksVersion_;
  tasksRevision_ = snapshot.revision;
  std::string digest;
  for (const IslandTask& task : snapshot.tasks) digest += task.id + '\x1f' + task.title + '\x1e';
  if (digest != tasksDigest_) {
    tasksDigest_ = std::move(digest);
    ++tasksVersion_;
  }
  return tasksVersion_;
}

// Separators keep neighbouring fields apart, so text "ab" with time "c" cannot give the same key
// as "a" with "bc". A link from 3 to 9 with target t1 adds "3,9,t1". Anything new that affects
// rendering must be added here or clear the cache, as setFonts() does.
std::string JournalTab::renderKey(const IslandNote& note, const JournalStyle& s) {
  std::string key = note.text + '\x1f' + note.at + '\x1f';
  if (note.images)
    for (const std::string& image : *note.images) key += image + '\x1e';
  key += '\x1f';
  if (note.links)
    for (const JournalLink& link : *note.links)
      key += std::to_string(link.start) + ',' + std::to_string(link.end) + ',' + link.targetId + '\x1e';
  key += '\x1f';
  // Only a reference resolves against the tasks.
  if (note.text.find("[[") != std::string::npos) key += std::to_string(tasksVersion());
  key += '\x1f' + std::to_string(s.light) + std::to_string(s.size) + std::to_string(s.english) + '\x1f' +
         s.imageDirs.join(QChar(0x1e)).toStdString();
  return key;
}

// The cache keeps ownership of the returned document. The pointer holds only until the entry is
// rendered again, one of its pictures arrives or the fonts are set.
QTextDocument* JournalTab::document(const QString& id, double width) {
  const IslandNote* note = nullptr;
  for (const auto& n : model_.snapshot().notes)
    if (journal_qs(n.id) == id) note = &n;
  if (!note) return nullptr;
  const JournalStyle s = style();
  std::string key = renderKey(*note, s);
  const std::int64_t revision = model_.snapshot().revision;
  Rendered& r = rendered_[id];
  // A null document means a first request or one dropped by pictureReady(). A missing image file
  // does not alter the key, so those entries are retried once per snapshot revision.
  if (!r.doc || r.key != key || (r.missing && r.revision != revision)) {
    JournalRenderOutcome outcome;
    r.doc = render_journal_text(
        *note, model_.snapshot().tasks, s, [this](const QString& file) { return thumbnails_.find(file); }, &outcome);
    prefix_time_label(*r.doc, journal_time_label(journal_qs(note->at), s.english), s);
    r.key = std::move(key);
    r.waiting = std::move(outcome.waiting);
    r.missing = outcome.missing;
    r.revision = revision;
    ++renders_;
  }
  // Setting the width lays the whole text out again, even the same width.
  if (r.doc->textWidth() != width) r.doc->setTextWidth(width);
  return r.doc.get();
}

void JournalTab::pictureReady(const QString& file) {
  bool any = false;
  for (auto& [id, r] : rendered_)
    if (r.waiting.contains(file)) {
      // Only the document is dropped; the next document() call sees the null and renders again,
      // this time finding the decoded picture.
      r.doc.reset();
      any = true;
    }
  if (any) emit changed();
}

bool JournalTab::editorKey(int key, int modifiers, bool composing) {
  if (composing || model_.tab() != 2) return false;
  // The keypad flag is masked out, so Control with keypad Enter still counts as Control alone
  // below.
  const int set = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const auto suggestions = reference_suggestions(model_.snapshot().tasks, text());
  const int n = static_cast<int>(suggestions.size());
  if (open_reference_query(text()) && n > 0) {
    if (key == Qt::Key_Down) {
      model_.setReferenceIndex((model_.referenceIndex() + 1) % n);
      return true;
    }
    if (key == Qt::Key_Up) {
      // Adding n before subtracting keeps the value from going negative: with 3 rows, row 0 gives
      // (0 + 3 - 1) % 3 = 2, the last row.
      model_.setReferenceIndex((model_.referenceIndex() + n - 1) % n);
      return true;
    }
    // Keypad Enter is left to submitting.
    if ((key == Qt::Key_Return && !(modifiers & Qt::KeypadModifier)) || key == Qt::Key_Tab) {
      // The list can shrink while the highlighted index stays, so it is clamped: index 4 with 2
      // rows left inserts row 1.
      insertSuggestion(std::min(model_.referenceIndex(), n - 1));
      return true;
    }
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Control performs what the Command key does elsewhere: "cmdEnter" is
  // Control+Return; otherwise Return submits unless Shift or Alt is held.
  const bool controlOnly = set == Qt::ControlModifier;
  // Control is left out of this test, so Control+Return submits under either setting, while
  // Shift+Return returns false and stays with the editor.
  const bool plain = (set & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  if (model_.pref().text("journalSubmit") == "cmdEnter" ? !controlOnly : !plain) return false;
  submit();
  return true;
}

void JournalTab::insertSuggestion(int index) {
  const auto suggestions = reference_suggestions(model_.snapshot().tasks, text());
  // The suggestions are worked out afresh, so an index taken from an earlier list may no longer
  // exist.
  if (index < 0 || index >= static_cast<int>(suggestions.size())) return;
  model_.insertTaskReference(*suggestions[static_cast<std::size_t>(index)]);
}

void JournalTab::submit() { model_.sendAction("journal", nullptr, model_.journal()); }

void JournalTab::showAll() { model_.setFilter(std::nullopt); }

bool JournalTab::pasteImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // A clipboard that also holds text is refused, leaving the paste to the caller.
  if (!data || data->hasText() || !data->hasImage()) return false;
  QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return false;
  // The picture goes in at the caret as it stands once encoded.
  encode_png_off_thread(std::move(image), this, [this](QByteArray png) {
    // An empty result means there is nothing to insert, and the draft stays as it was, although
    // pasteImage() has already returned true.
    if (!png.isEmpty()) model_.insertJournalImage(std::move(png));
  });
  return true;
}

void JournalTab::openLink(const QString& link) {
  const QUrl url(link);
  if (!url.isValid()) return;
  const QString taskPrefix = QLatin1String(kTaskLinkScheme) + QStringLiteral("://");
  if (link.startsWith(taskPrefix)) {
    // Read from the text itself: a URL's host is folded to lower case.
    const QString id = QUrl::fromPercentEncoding(link.mid(taskPrefix.size()).toLatin1());
    // A reference to a task that is no longer in the snapshot changes neither the selection nor
    // the tab.
    if (id.isEmpty() || !model_.snapshot().task(id.toStdString())) return;
    model_.selectTask(id.toStdString(), false);
    model_.selectTab(0);
  } else if (is_web_link(link) && openUrl) {
    openUrl(url);
  }
}

// Zero is a valid caret position, so -1 stands for no pending insertion.
int JournalTab::takeCaretAfterInsert() { return model_.takeJournalCaretAfterInsert().value_or(-1); }

}  // namespace zarp::native_island
