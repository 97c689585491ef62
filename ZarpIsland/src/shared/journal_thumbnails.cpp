/*
 * Turns a picture file into a small decoded image and keeps the results for the entries that draw
 * them. A first find queues the decoding on the pool and answers null; arrived later stores the
 * result on the main thread and emits ready, after which find answers from done_. A file is in
 * decoding_ only while its job is out, which stops repeated asks from queuing it twice.
 */
#include "shared/journal_thumbnails.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "shared/journal_editor_text.h"
#include "shared/off_thread.h"

namespace zarp::native_island {

namespace {

// Enough for the entries on show and those scrolled past; beyond it the
// oldest decoded pictures are read again when asked for.
constexpr std::size_t kKeptThumbnails = 256;

qreal screen_pixel_ratio() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app == nullptr ? 1.0 : std::max<qreal>(1.0, app->devicePixelRatio());
}

}  // namespace

QSizeF journal_picture_size(QSizeF size) { return fit_within(size, {360, 120}); }

JournalThumbnail decode_journal_thumbnail(const QString& file, qreal pixelRatio) {
  QImageReader reader(file);
  const QSize full = reader.size();
  if (!full.isValid() || full.isEmpty()) return {};
  const QSizeF drawn = journal_picture_size(QSizeF(full));
  // Each side is at least one pixel, since a very flat picture could otherwise round to 0.
  const QSize pixels(std::max(1, static_cast<int>(std::lround(drawn.width() * pixelRatio))),
                     std::max(1, static_cast<int>(std::lround(drawn.height() * pixelRatio))));
  // Never more pixels than the file has.
  if (pixels.width() < full.width() || pixels.height() < full.height()) reader.setScaledSize(pixels);
  QImage image = reader.read();
  if (image.isNull()) return {};
  return {std::move(image), drawn};
}

JournalThumbnails::JournalThumbnails(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(2); }

JournalThumbnails::~JournalThumbnails() {
  // Drops the jobs not yet started, then waits for those running, which still use the pool.
  pool_.clear();
  pool_.waitForDone();
}

const JournalThumbnail* JournalThumbnails::find(const QString& file) {
  if (const auto found = done_.find(file); found != done_.end()) return &found->second;
  if (decoding_.insert(file).second) {
    const qreal ratio = screen_pixel_ratio();
    run_off_thread(
        pool_, this, [file, ratio] { return decode_journal_thumbnail(file, ratio); },
        [this, file](JournalThumbnail thumbnail) { arrived(file, std::move(thumbnail)); });
  }
  return nullptr;
}

void JournalThumbnails::arrived(const QString& file, JournalThumbnail thumbnail) {
  decoding_.erase(file);
  // Empties the whole map at the limit, so a pointer from find must not be kept across arrivals. A
  // failed decode is stored too, with a null image, and so is not retried until then.
  if (done_.size() >= kKeptThumbnails) done_.clear();
  done_[file] = std::move(thumbnail);
  emit ready(file);
}

}  // namespace zarp::native_island
