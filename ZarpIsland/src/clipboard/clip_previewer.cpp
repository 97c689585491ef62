/*
 * Drives the preview window through one entry at a time. `show` records the place and queues the
 * file reads on the store's writer thread; the result returns to the main thread, where `present`
 * fills the map the QML reads, loads a new view and calls `place` to position and reveal it.
 * `generation_` ties background work to the view that started it: `show` for a new entry or mode
 * and `hide` both advance it, so late results no longer change the window. The actions called from
 * QML work on the entry and body held here, and mostly pass through the shelf.
 */
#include "clipboard/clip_previewer.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegion>
#include <QThreadPool>
#include <QUrl>

#include "clipboard/blur_behind.h"
#include "clipboard/clip_images.h"
#include "clipboard/shelf_view.h"
#include "platform_ocr/text_recognition.h"
#include "views/offline_engine.h"
#include "zarp/base/fs.h"

namespace zarp::clip {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ClipPreviewer::ClipPreviewer(ShelfView& shelf) : shelf_(shelf) {
  view_ = new QQuickView;
  native_island::keep_engine_offline(*view_->engine());
  view_->setTitle(QStringLiteral("Zarp Clipboard Preview"));
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  view_->setColor(QColor(40, 41, 45));
  request_blur_behind(*view_);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  // Set before a source is loaded, so the QML finds `preview` and `shelf` from its first binding
  // on.
  view_->rootContext()->setContextProperty(QStringLiteral("preview"), this);
  view_->rootContext()->setContextProperty(QStringLiteral("shelf"), &shelf_);
}

// The view was created without a parent, so it is released here.
ClipPreviewer::~ClipPreviewer() { delete view_; }

bool ClipPreviewer::visible() const { return view_->isVisible(); }

void ClipPreviewer::show(const ClipEntry& entry, bool editing, double anchor_x, double card_top,
                         const QRectF& visible) {
  // Stored even when nothing else changes: if the files are still being read, `present` will use
  // this newest place.
  place_ = Place{anchor_x, card_top, visible};
  const bool fresh = !shown_ || *shown_ != entry.id || editing != editing_;
  if (!fresh) {
    if (ready_) place();
    return;
  }
  entry_ = entry;
  editing_ = editing;
  status_.clear();
  // From here on, results of an earlier read or recognition no longer match and leave this view
  // alone.
  ++generation_;
  shown_ = entry.id;
  ready_ = false;
  // The files are read on the store's writer thread, after its pending
  // writes: the headers for the body's size, the text for its counts. The
  // bubble shows when they are in.
  ClipStore& store = shelf_.controller().store();
  std::vector<std::filesystem::path> items;
  // Paths are resolved up front, one per type in the same order, so the job works on copies and
  // does not call the store from its writer thread.
  for (std::size_t i = 0; i < entry.types.size(); ++i) items.push_back(store.item_path(entry.id, i));
  QPointer<ClipPreviewer> self(this);
  store.after_writes([self, generation = generation_, english = shelf_.english(), entry,
                      memory = store.memory_payloads(entry), items] {
    const PreviewBody body = preview_body(entry, [&items](std::size_t i) { return items.at(i); });
    // In-memory representations go first, and `preview_full_text` takes the first plain text, so
    // they win over the files.
    std::vector<Representation> reps = memory;
    // A secret's stored files are not read. For other entries a representation that fails to load
    // is skipped, and the preview text remains as fallback.
    if (entry.kind != ClipKind::secret)
      for (std::size_t i = 0; i < items.size(); ++i)
        if (auto bytes = read_file(items[i], 2 * static_cast<std::size_t>(kMaxCaptureBytes)); bytes.ok())
          reps.emplace_back(entry.types[i], std::move(bytes).value());
    const std::string full = preview_full_text(entry, reps);
    const std::string detail = preview_detail(entry, body, full, english);
    // Queued on the application, not on `self`, which may already be gone. The pointer and
    // generation are tested on the main thread, where this object lives, so it cannot vanish
    // between test and use.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, body, full, detail] {
          if (self && self->generation_ == generation) self->present(body, full, detail);
        },
        Qt::QueuedConnection);
  });
}

void ClipPreviewer::present(const PreviewBody& body, const std::string& full, const std::string& detail) {
  const bool english = shelf_.english();
  const ClipEntry& entry = entry_;
  body_ = body;
  ready_ = true;
  const QSizeF content = content_size(body_);
  QVariantMap f;
  f["id"] = qtext(entry.id);
  f["kind"] = QString::fromLatin1(preview_case_name(body_.kind));
  f["title"] = qtext(preview_title(entry, body_, english));
  f["detail"] = qtext(detail);
  f["fullText"] = qtext(full);
  f["preview"] = qtext(entry.preview);
  f["mono"] = entry.mono;
  f["app"] = qtext(entry.app);
  f["age"] = qtext(age_text(entry.time, static_cast<double>(QDateTime::currentSecsSinceEpoch()), english));
  const auto target = preview_open_target(entry, body_);
  f["canOpen"] = target.has_value();
  // The view's own readers (Qt Quick's image reader, Qt Multimedia) open
  // the file with a plain open: only one found regular and readable here
  // is handed to them (a FIFO would hold their thread, and the window's end).
  const bool readable = body_.width > 0 && body_.height > 0;
  // Plain files have a size of 0 × 0, so they get no URL here either and are shown by icon and
  // name.
  f["fileUrl"] =
      body_.file.empty() || !readable ? QString() : QUrl::fromLocalFile(qtext(body_.file.string())).toString();
  f["fileName"] = qtext(body_.file.filename().string());
  const std::string icon = body_.kind == PreviewCase::file ? ClipImages::shared().file_icon(body_.file.string()) : "";
  f["fileIcon"] = icon.empty() ? QString() : QStringLiteral("image://clip/file/") + qtext(icon);
  f["folder"] = qtext(body_.file.parent_path().string());
  f["thumb"] = QStringLiteral("image://clip/thumb/") + qtext(entry.id);
  const auto colour = clip_color(entry.preview);
  // Filled for other kinds too; a text that is not a colour gives gray.
  f["color"] = colour ? *colour : QColor(Qt::gray);
  f["host"] = body_.kind == PreviewCase::link ? qtext(detail) : QString();
  f["contentWidth"] = content.width();
  f["contentHeight"] = content.height();
  // Must be set before the source is loaded and before `place`: the QML's bindings read it while
  // being created, and `place` takes the content size from it.
  fields_ = f;
  // A new view: fresh state (no image, no status, an empty draft). Only
  // an editing preview takes the keyboard.
  view_->setSource(QUrl());
  view_->setFlag(Qt::WindowDoesNotAcceptFocus, !editing_);
  view_->setSource(QUrl(QStringLiteral("qrc:/clipboard/ClipPreview.qml")));
  place();
}

// Serves both a first showing and a mere move, so it relies on `fields_` from `present`; `show`
// calls it directly just when `ready_` is set.
void ClipPreviewer::place() {
  const QSizeF content(fields_["contentWidth"].toDouble(), fields_["contentHeight"].toDouble());
  const PreviewPlacement place = place_preview(content, place_.anchor_x, place_.card_top, place_.visible);
  tail_ = place.tail;
  // Window geometry is in whole pixels; rounding outward keeps the entire bubble inside the
  // window.
  const QRect frame = place.frame.toAlignedRect();
  view_->setGeometry(frame);
  // The mask is in the window's own coordinates, so it depends on size and tail, not on the screen
  // position.
  view_->setMask(QRegion(bubble_path(place.frame.size(), tail_).toFillPolygon().toPolygon()));
  emit changed();
  // Shown after geometry and mask are set, so the window does not first appear elsewhere or as a
  // rectangle.
  if (!view_->isVisible()) view_->show();
  view_->raise();
  if (editing_) view_->requestActivate();
}

void ClipPreviewer::hide() {
  view_->hide();
  // Unloading the QML destroys its items, so a playing video ends with the preview.
  view_->setSource(QUrl());
  ++generation_;  // a body still being read is not shown
  ready_ = false;
  // Makes the next `show` count as fresh even for the same entry, and turns `copy` and `save` into
  // no-ops meanwhile.
  shown_.reset();
  editing_ = false;
}

// Goes through the shelf rather than straight to `hide`, so the shelf takes part in the closing.
void ClipPreviewer::close() { shelf_.hidePreview(); }

void ClipPreviewer::copy() {
  if (shown_) shelf_.copy_entries({*shown_});
}

void ClipPreviewer::openTarget() {
  const auto target = preview_open_target(entry_, body_);
  if (!target) return;
  if (shelf_.hooks().open_url) shelf_.hooks().open_url(qtext(*target));
}

void ClipPreviewer::save(const QString& draft) {
  if (shown_) shelf_.saveEdit(*shown_, draft.toStdString());
}

void ClipPreviewer::recognize() {
  if (body_.kind != PreviewCase::image) return;
  status_ = shelf_.english() ? QStringLiteral("Recognizing…") : QStringLiteral("正在识别…");
  emit changed();
  QPointer<ClipPreviewer> self(this);
  const int generation = generation_;
  const bool english = shelf_.english();
  // File, limit and language are copied now, so the worker does not read members that the main
  // thread may change.
  QThreadPool::globalInstance()->start([self, generation, english, file = body_.file, limit = recognitionLimit] {
    QFile in(QString::fromStdString(file.string()));
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly)) bytes = in.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    // A file that cannot be opened or is empty takes the same path as a picture without text.
    const std::string text = bytes.isEmpty() ? std::string()
                                             : native_island::ocr::recognizeEncodedImage(
                                                   {data, static_cast<std::size_t>(bytes.size())}, limit);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, english, text] {
          // The text reaches the clipboard as any copy does (no own-write
          // mark): the history records it.
          if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
          // Tested after the clipboard was set: the user asked for the text, so it arrives even if
          // the previewer is gone. If another entry is shown by then, the status stays untouched,
          // yet `recognized` is still emitted.
          if (self.isNull()) return;
          if (self->generation_ == generation) {
            self->status_ = QString::fromStdString(recognition_status(text, english));
            emit self->changed();
          }
          emit self->recognized(QString::fromStdString(text));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace zarp::clip
