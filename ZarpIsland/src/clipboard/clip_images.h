// The shelf's pictures, one cache for the process: program icons found
// through their desktop files and the icon theme, a tint taken from each
// icon, thumbnails of images and videos (at most 400 px on their longer
// side, decoded on a thread pool) and the lengths of videos learnt while
// making them. The thumbnails are held up to a byte budget, the least
// recently used going first. Main thread, except the decoding.
#pragma once

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "clipboard/clip_records.h"

namespace zarp::clip {

class ClipStore;

inline constexpr int kThumbnailSide = 400;
inline constexpr qsizetype kThumbnailBudgetBytes = 64 * 1024 * 1024;

// Where a thumbnail comes from: an image file, a stored PNG, or a video.
struct ThumbnailSource {
  std::filesystem::path file;
  bool video = false;
};
std::optional<ThumbnailSource> thumbnail_source(const ClipEntry& entry, const ClipStore& store);

// The picture of `file` scaled to fit side × side (never enlarged); null when unreadable.
QImage decode_thumbnail(const std::filesystem::path& file, int side);

// The dominant strong colour of an icon, none when it has none.
std::optional<QColor> icon_tint(const QImage& icon);

// The desktop file of a program by desktop-file id or X11 window class, in
// the XDG data folders; its Icon key; the icon from the theme (or its path).
std::optional<std::filesystem::path> find_desktop_file(const std::string& id);
QImage program_icon(const std::string& id, int side);

class ClipImages : public QObject {
  Q_OBJECT
 public:
  static ClipImages& shared();
  explicit ClipImages(qsizetype budget_bytes = kThumbnailBudgetBytes);

  // The cached thumbnail, or a null image; also from other threads (the
  // views' image provider).
  QImage cached(const std::string& id) const;
  // An icon found before, or a null image; also from other threads.
  QImage cached_icon(const std::string& bundle) const;
  // The thumbnail, from the cache or decoded off the main thread; `done`
  // runs on the main thread (with a null image when none can be made).
  void thumbnail(const ClipEntry& entry, const ClipStore& store, std::function<void(QImage)> done);
  std::optional<double> duration(const std::string& id) const;
  QImage icon(const std::string& bundle);
  // The icon theme's picture for a file's type (by its MIME type), kept per
  // type; answers the type's key for `cached_file_icon`, empty when none.
  std::string file_icon(const std::string& path);
  QImage cached_file_icon(const std::string& key) const;
  QColor tint(const std::string& bundle);
  qsizetype cached_bytes() const;
  void wait_for_decodes() { pool_.waitForDone(); }

 private:
  void store_result(const std::string& id, const QImage& image, std::optional<double> duration);

  mutable QMutex lock_;  // the thumbnails and icons, read by other threads
  mutable QCache<QString, QImage> thumbs_;
  QHash<QString, QImage> icons_;
  QHash<QString, QColor> tints_;
  QHash<QString, QImage> file_icons_;
  QHash<QString, double> durations_;
  QThreadPool pool_;
};

}  // namespace zarp::clip
