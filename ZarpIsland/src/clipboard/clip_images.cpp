/*
 * Finds, decodes and caches the pictures the shelf shows: thumbnails, program icons, file-type
 * icons and the tints derived from icons. A thumbnail request is answered from the cache or sent
 * to the pool, and its result returns through a queued call that stores it before telling the
 * requester. Icons are looked up in the calling thread, from a program's id through its desktop
 * file to an image. One mutex guards the thumbnail and icon tables, while the tints and video
 * lengths have no lock and belong to the object's own thread.
 */
#include "clipboard/clip_images.h"

#include "clipboard/clip_file_probe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

#include "clipboard/clip_capture.h"
#include "clipboard/clip_store.h"
#include "clipboard/clip_video.h"
#include "clipboard/shelf_model.h"

namespace zarp::clip {

namespace {

QString key_of(const std::string& text) { return QString::fromStdString(text); }

// The desktop file's Icon, or its StartupWMClass, read as the spec of
// desktop entries has them (the first group only).
QString desktop_value(const QString& path, const char* key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool in_entry = false;
  // The "=" belongs to the prefix so that asking for "Icon" does not match a localized key such as
  // "Icon[de]=".
  const QByteArray prefix = QByteArray(key) + "=";
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(64 * 1024).trimmed();
    if (line.startsWith('[')) {
      // A second group header ends the search, so an Icon inside a desktop action is not taken for
      // the program's own.
      if (in_entry) break;
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (in_entry && line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size())).trimmed();
  }
  return {};
}

// The folders come in the XDG order of priority, the user's own before the system's, and the
// lookups below rely on that order to let the first match win.
QStringList application_folders() {
  return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("applications"),
                                   QStandardPaths::LocateDirectory);
}

}  // namespace

std::optional<ThumbnailSource> thumbnail_source(const ClipEntry& entry, const ClipStore& store) {
  const auto media = media_kind(entry);
  if (media) {
    // Only the first file of a media entry gives the thumbnail; a URL that is not local gives
    // none.
    const QUrl url(QString::fromStdString(entry.urls.front()));
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    return ThumbnailSource{url.toLocalFile().toStdString(), *media == ClipMedia::video};
  }
  // The position in `types` also picks the stored item, so the index must be passed on unchanged.
  // The first PNG wins.
  for (std::size_t i = 0; i < entry.types.size(); ++i)
    if (entry.types[i] == kPngType) return ThumbnailSource{store.item_path(entry.id, i), false};
  return std::nullopt;
}

QImage decode_thumbnail(const std::filesystem::path& file, int side) {
  // A regular file only: another program named it (a FIFO would hold this
  // pool thread until someone writes to it).
  QImage image = read_regular_image(file, side);
  if (image.isNull()) return image;
  // Readers that cannot scale while decoding (GIF, some TIFFs) scale after.
  if (std::max(image.width(), image.height()) > side)
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// Sorts the icon's opaque, coloured pixels into coarse colour buckets, averages the fullest one,
// and then adjusts that average for use as a tint. Averaging one bucket keeps two strong colours,
// such as red and blue, from mixing into a purple that the icon does not have.
std::optional<QColor> icon_tint(const QImage& icon) {
  if (icon.isNull()) return std::nullopt;
  // This format fixes the byte order as red, green, blue, alpha on every machine, which the reads
  // of p[0] to p[3] depend on. The fixed size makes the work the same for any icon.
  QImage small(48, 48, QImage::Format_RGBA8888_Premultiplied);
  small.fill(Qt::transparent);
  {
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, 48, 48), icon);
  }
  struct Bucket {
    int count = 0;
    double r = 0, g = 0, b = 0;
  };
  std::map<int, Bucket> buckets;
  for (int y = 0; y < 48; ++y) {
    const uchar* row = small.constScanLine(y);
    for (int x = 0; x < 48; ++x) {
      const uchar* p = row + x * 4;
      // Nearly opaque pixels only: soft edges are left out, and premultiplied values are then
      // close to the real colour.
      if (p[3] <= 240) continue;
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
      // The test for zero must come first, as `hi` is the divisor. A pixel of (200, 160, 160) has
      // saturation 0.2 and is skipped; (200, 100, 100) has 0.5 and counts.
      if (hi == 0 || (hi - lo) / hi <= 0.25) continue;  // too dark or too grey
      // Each channel falls into steps 0 to 31, which the factors keep apart: r 1.0, g 0.5, b 0.2
      // gives 31 × 1024 + 15 × 32 + 6 = 32230.
      const int key = static_cast<int>(r * 31) * 1024 + static_cast<int>(g * 31) * 32 + static_cast<int>(b * 31);
      Bucket& bucket = buckets[key];
      ++bucket.count;
      bucket.r += r;
      bucket.g += g;
      bucket.b += b;
    }
  }
  const Bucket* best = nullptr;
  // The map is ordered and the comparison strict, so a tie goes to the smallest key and the same
  // pixels give the same tint.
  for (const auto& [key, bucket] : buckets)
    if (best == nullptr || bucket.count > best->count) best = &bucket;
  if (best == nullptr) return std::nullopt;
  const QColor average =
      QColor::fromRgbF(static_cast<float>(best->r / best->count), static_cast<float>(best->g / best->count),
                       static_cast<float>(best->b / best->count));
  float h = 0, s = 0, v = 0;
  average.getHsvF(&h, &s, &v);
  s = std::min(s, 0.85f);
  // A middling brightness is lifted, so 0.5 becomes 0.75, while a dark colour of 0.4 or less stays
  // dark.
  if (v > 0.4f) v = std::clamp(v, 0.75f, 0.96f);
  // getHsvF reports a hue of -1 for a colour without one; the floor turns that into 0.
  return QColor::fromHsvF(std::max(h, 0.0f), s, v);
}

namespace {

// The window classes the installed desktop files name, read once and again
// only when one of the application folders changed (a program installed),
// so a program that has no desktop file costs a few stat calls per look.
struct WindowClassIndex {
  std::vector<std::pair<QString, qint64>> stamps;  // folder, modification time
  QHash<QString, std::filesystem::path> by_class;  // lower-cased class
};

// A folder's modification time changes when a file in it is added, removed or renamed. The folder
// names are part of the stamps, so a changed list of folders also counts as a difference.
std::vector<std::pair<QString, qint64>> folder_stamps(const QStringList& folders) {
  std::vector<std::pair<QString, qint64>> out;
  for (const QString& folder : folders) out.emplace_back(folder, QFileInfo(folder).lastModified().toMSecsSinceEpoch());
  return out;
}

std::optional<std::filesystem::path> by_window_class(const QString& wanted, const QStringList& folders) {
  static QMutex lock;
  static WindowClassIndex index;
  // Held through a rebuild too, so a second caller waits for the finished index instead of reading
  // a half-filled one.
  QMutexLocker hold(&lock);
  auto stamps = folder_stamps(folders);
  if (stamps != index.stamps) {
    index.stamps = std::move(stamps);
    index.by_class.clear();
    for (const QString& folder : folders)
      for (const QString& name : QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const QString path = folder + "/" + name;
        const QString wm_class = desktop_value(path, "StartupWMClass").toLower();
        // The first file to name a class keeps it: earlier folders win, and within a folder the
        // earlier file name.
        if (!wm_class.isEmpty() && !index.by_class.contains(wm_class))
          index.by_class.insert(wm_class, std::filesystem::path(path.toStdString()));
      }
  }
  const auto it = index.by_class.constFind(wanted.toLower());
  if (it == index.by_class.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace

// Tries the id as a file name, as given and then in lower case, in each folder before the next
// one. Only when no file has that name is the window class index asked, since that may mean
// reading the desktop files.
std::optional<std::filesystem::path> find_desktop_file(const std::string& id) {
  if (id.empty()) return std::nullopt;
  const QString wanted = QString::fromStdString(id);
  const QStringList folders = application_folders();
  for (const QString& folder : folders)
    for (const QString& name : {wanted, wanted.toLower()}) {
      const QString path = folder + "/" + name + ".desktop";
      if (QFile::exists(path)) return std::filesystem::path(path.toStdString());
    }
  // An X11 window class: the desktop file that names it as its StartupWMClass.
  return by_window_class(wanted, folders);
}

QImage program_icon(const std::string& id, int side) {
  const auto desktop = find_desktop_file(id);
  if (!desktop) return {};
  const QString icon = desktop_value(QString::fromStdString(desktop->string()), "Icon");
  if (icon.isEmpty()) return {};
  // An Icon key holds either an absolute path, decoded directly, or a name to look up in the theme
  // and then among the plain pixmaps.
  if (QDir::isAbsolutePath(icon)) return decode_thumbnail(icon.toStdString(), side);
  const QIcon themed = QIcon::fromTheme(icon);
  if (!themed.isNull()) {
    // This goes through QPixmap, which belongs to the GUI thread, so this function should not be
    // moved onto the decoding pool.
    const QImage image = themed.pixmap(side, side).toImage();
    if (!image.isNull()) return image;
  }
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    const QString path = QStringLiteral("/usr/share/pixmaps/") + icon + ext;
    if (QFile::exists(path)) return decode_thumbnail(path.toStdString(), side);
  }
  return {};
}

ClipImages& ClipImages::shared() {
  static ClipImages* images = new ClipImages;  // for the process's life
  return *images;
}

ClipImages::ClipImages(qsizetype budget_bytes) : thumbs_(budget_bytes) {}

// The image is copied out while the lock is held, so a later eviction cannot pull it from under
// the caller. The copy shares its pixels and is cheap. Looking up an entry also marks it as
// recently used, which is why the cache is mutable.
QImage ClipImages::cached(const std::string& id) const {
  QMutexLocker hold(&lock_);
  const QImage* image = thumbs_.object(key_of(id));
  return image == nullptr ? QImage() : *image;
}

QImage ClipImages::cached_icon(const std::string& bundle) const {
  QMutexLocker hold(&lock_);
  return icons_.value(key_of(bundle));
}

qsizetype ClipImages::cached_bytes() const {
  QMutexLocker hold(&lock_);
  return thumbs_.totalCost();
}

// Takes no lock, so it must be called in the thread where results are stored.
std::optional<double> ClipImages::duration(const std::string& id) const {
  const auto it = durations_.constFind(key_of(id));
  if (it == durations_.constEnd()) return std::nullopt;
  return *it;
}

void ClipImages::store_result(const std::string& id, const QImage& image, std::optional<double> duration) {
  if (duration) durations_.insert(key_of(id), *duration);
  // Nothing is kept for a failure: the next request tries again.
  QMutexLocker hold(&lock_);
  // The cache owns the new image and charges its size in bytes: a 400 × 300 picture at 4 bytes a
  // pixel costs 480000, so the default budget holds 139 of them. An image larger than the whole
  // budget is dropped at once.
  if (!image.isNull()) thumbs_.insert(key_of(id), new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

// On a cache hit or when there is no source, `done` runs before this returns; otherwise it runs
// later from the event loop. Callers must be ready for both orders.
void ClipImages::thumbnail(const ClipEntry& entry, const ClipStore& store, std::function<void(QImage)> done) {
  if (QImage hit = cached(entry.id); !hit.isNull()) {
    done(hit);
    return;
  }
  const auto source = thumbnail_source(entry, store);
  if (!source) {
    done({});
    return;
  }
  QPointer<ClipImages> self(this);
  // The job takes the id and the source by value, so the entry and the store need not outlive this
  // call.
  pool_.start([self, id = entry.id, source = *source, done = std::move(done)] {
    QImage image;
    std::optional<double> length;
    if (source.video) {
      auto probe = is_regular_file_here(source.file) ? probe_video(source.file, kThumbnailSide) : std::nullopt;
      // A video that cannot be probed gets length 0, and this is stored although its null frame is
      // not. For images the length stays unset.
      length = probe ? probe->duration : 0.0;
      if (probe) image = probe->frame;
    } else {
      image = decode_thumbnail(source.file, kThumbnailSide);
    }
    if (self.isNull()) return;
    // The call is queued to the thread this object lives in, which keeps the unlocked table of
    // lengths to a single thread. The result is stored before `done` runs, so the requester
    // already finds it in the cache.
    QMetaObject::invokeMethod(
        self.data(),
        [self, id, image, length, done] {
          if (self) self->store_result(id, image, length);
          done(image);
        },
        Qt::QueuedConnection);
  });
}

QImage ClipImages::icon(const std::string& bundle) {
  if (bundle.empty()) return {};
  const QString key = key_of(bundle);
  {
    QMutexLocker hold(&lock_);
    if (auto it = icons_.constFind(key); it != icons_.constEnd()) return *it;
  }
  // The lock is released during the search, so that threads reading cached pictures do not wait
  // for the disk.
  QImage found = program_icon(bundle, 128);
  // A program that is not installed is looked for again next time.
  QMutexLocker hold(&lock_);
  if (!found.isNull()) icons_.insert(key, found);
  return found;
}

// Files of one MIME type share one picture, so the type's name is both the key and the answer. The
// theme is asked for the exact icon, then the generic one, then a plain text sheet.
std::string ClipImages::file_icon(const std::string& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
  const QString key = type.name();
  {
    QMutexLocker hold(&lock_);
    if (file_icons_.contains(key)) return file_icons_.value(key).isNull() ? std::string() : key.toStdString();
  }
  QIcon themed = QIcon::fromTheme(type.iconName());
  if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
  if (themed.isNull()) themed = QIcon::fromTheme(QStringLiteral("text-x-generic"));
  const QImage image = themed.isNull() ? QImage() : themed.pixmap(128, 128).toImage();
  QMutexLocker hold(&lock_);
  // A null image is kept as well, so a type without an icon is not searched for again; the check
  // above turns it into an empty answer.
  file_icons_.insert(key, image);
  return image.isNull() ? std::string() : key.toStdString();
}

QImage ClipImages::cached_file_icon(const std::string& key) const {
  QMutexLocker hold(&lock_);
  return file_icons_.value(QString::fromStdString(key));
}

QColor ClipImages::tint(const std::string& bundle) {
  const QString key = key_of(bundle);
  if (auto it = tints_.constFind(key); it != tints_.constEnd()) return *it;
  // The grey used when no icon or strong colour is found is kept like any other tint, so each
  // program is worked out once.
  const QColor made = icon_tint(icon(bundle)).value_or(QColor(142, 142, 147));
  tints_.insert(key, made);
  return made;
}

}  // namespace zarp::clip
