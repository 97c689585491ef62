/*
 * Turns a finished capture into files on disk and answers questions about them. Folders come from
 * the environment and the user's XDG settings, names from the capture's kind and time, and both
 * meet in a free path that a save or an export then writes to. A save works in two steps, a
 * temporary file beside the target and then a rename that refuses to replace. The caller's
 * CaptureFiles is the only state carried between calls: saving and exporting record their paths
 * there, and later lookups use those before writing anything. Failures come back as false or an
 * empty optional.
 */
#include "capture/capture_files.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "clipboard/clip_preview.h"
#include "clipboard/clip_video.h"
#include "shared/language.h"
#include "zarp/base/fs.h"

namespace zarp::capture {

namespace {

// Without HOME the root stands in, so paths built on it stay absolute instead of depending on the
// working directory.
std::filesystem::path home_folder() {
  const QByteArray home = qgetenv("HOME");
  return home.isEmpty() ? std::filesystem::path("/") : std::filesystem::path(home.toStdString());
}

std::filesystem::path config_home() {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG base directory rules ask.
  if (!config.isEmpty() && config.startsWith('/')) return config.toStdString();
  return home_folder() / ".config";
}

// A name in `folder` that nothing has: the target's name with a suffix.
std::filesystem::path side_name(const std::filesystem::path& target) {
  // The process id keeps two running instances apart and the counter steps past leftovers. For
  // a.png in process 42 the first try is a.png.part-42-0, then a.png.part-42-1. The suffix goes on
  // the whole path, so the file stays in the target's folder and the later rename never crosses
  // file systems.
  for (int i = 0;; ++i) {
    std::filesystem::path side = target;
    side += QStringLiteral(".part-%1-%2").arg(::getpid()).arg(i).toStdString();
    std::error_code error;
    if (!std::filesystem::exists(side, error)) return side;
  }
}

// Moves `from` to `to` in the same folder unless something is at `to`.
bool place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int dir = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // Both names are resolved against the one open folder, so `from` and `to` must share a parent;
  // only the file name of `from` is used.
  const bool ok = rename_no_replace(dir, from.filename().string(), dir, to.filename().string()).ok();
  ::close(dir);
  return ok;
}

}  // namespace

QString captureFileName(const CaptureKind& kind, const QDateTime& when, const QString& extension) {
  // The C locale keeps the digits and layout the same whatever the user's regional settings are.
  const QString date = QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
  return QStringLiteral("Zarp %1 %2.%3").arg(native_island::pick(kind.en, kind.zh), date, extension);
}

std::filesystem::path save_folder(bool video) {
  const std::filesystem::path home = home_folder();
  // Without an entry, the folder the XDG defaults name (xdg-user-dirs'
  // "Pictures" and "Videos"), not the bare home folder.
  const std::filesystem::path fallback = home / (video ? "Videos" : "Pictures");
  QFile file(QString::fromStdString((config_home() / "user-dirs.dirs").string()));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return fallback;
  const QString key = video ? QStringLiteral("XDG_VIDEOS_DIR") : QStringLiteral("XDG_PICTURES_DIR");
  // Commented-out lines do not match because the key must come first after any blanks. The value
  // must be in double quotes.
  static const QRegularExpression line(QStringLiteral("^\\s*(XDG_[A-Z]+_DIR)\\s*=\\s*\"([^\"]*)\"\\s*$"));
  QTextStream in(&file);
  while (!in.atEnd()) {
    const auto m = line.match(in.readLine());
    if (!m.hasMatch() || m.captured(1) != key) continue;
    QString value = m.captured(2);
    // With HOME at /home/ann, "$HOME/Shots" becomes /home/ann/Shots: mid(5) drops the five
    // characters of $HOME and keeps the slash.
    if (value.startsWith(QLatin1String("$HOME"))) value = QString::fromStdString(home.string()) + value.mid(5);
    // The first line with the key decides: a relative value there gives the default folder, and
    // later lines are not read.
    if (!value.startsWith('/')) return fallback;
    return std::filesystem::path(value.toStdString()).lexically_normal();
  }
  return fallback;
}

std::filesystem::path unique_in(const std::filesystem::path& folder, const QString& name) {
  std::filesystem::path candidate = folder / name.toStdString();
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling symlink also counts as a taken name.
  // With a.png and a (2).png present, n = 1 gives a (2).png; n = 2 strips " (2)" again and gives a
  // (3).png. The result is free only at the time of the check, so writers still need their own
  // guard.
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n) {
    QString stem = QString::fromStdString(candidate.stem().string());
    stem.remove(QStringLiteral(" (%1)").arg(n));
    candidate = folder / QStringLiteral("%1 (%2)%3")
                             .arg(stem)
                             .arg(n + 1)
                             .arg(QString::fromStdString(candidate.extension().string()))
                             .toStdString();
  }
  return candidate;
}

std::filesystem::path uniqueSaveURL(const QString& name, bool video) { return unique_in(save_folder(video), name); }

std::optional<std::filesystem::path> capture_work_folder() {
  auto runtime = private_runtime_dir(ZARP_APP_IDENTIFIER);
  if (!runtime.ok()) return std::nullopt;
  const std::filesystem::path folder = runtime.value() / "capture";
  if (!create_private_dir(folder).ok()) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> recordings_folder() {
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  const std::filesystem::path base = !data.isEmpty() && data.startsWith('/') ? std::filesystem::path(data.toStdString())
                                                                             : home_folder() / ".local" / "share";
  const std::filesystem::path folder = base / ZARP_APP_IDENTIFIER / "recordings";
  std::error_code error;
  // An error here is not looked at, since creating the private folder below then fails and reports
  // it.
  std::filesystem::create_directories(folder.parent_path(), error);
  if (!create_private_dir(folder).ok()) return std::nullopt;
  return folder;
}

void prune_work_files(const std::filesystem::path& folder, std::filesystem::file_time_type now, double max_age) {
  std::error_code error;
  // The age in seconds is converted to the file clock's own ticks, so it compares directly with
  // the difference of two file times.
  const auto limit =
      std::chrono::duration_cast<std::filesystem::file_time_type::duration>(std::chrono::duration<double>(max_age));
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // Subfolders are neither entered nor removed.
    if (!entry.is_regular_file(error)) continue;
    const auto changed = entry.last_write_time(error);
    // The error is tested first because a failed query returns the smallest file time, which would
    // make the file look extremely old.
    if (!error && now - changed > limit) std::filesystem::remove(entry.path(), error);
  }
}

std::optional<std::filesystem::path> fileURL(const CaptureResult& result, CaptureFiles& files,
                                             const std::optional<std::filesystem::path>& work_folder) {
  if (!result.isImage()) return std::filesystem::path(result.video.toStdString());
  // A saved copy wins even when a working PNG was exported earlier, so after a save the card
  // refers to the user's file.
  if (files.savedURL) return files.savedURL;
  if (files.exported) return files.exported;
  if (!work_folder) return std::nullopt;
  const auto target =
      unique_in(*work_folder, captureFileName(kScreenshotKind, QDateTime::currentDateTime(), QStringLiteral("png")));
  if (!write_file_atomic(target, std::string_view(result.png.constData(), static_cast<size_t>(result.png.size()))).ok())
    return std::nullopt;
  // Recorded only after a successful write, so a failed export is tried again on the next call.
  files.exported = target;
  return target;
}

bool save_into(const CaptureResult& result, CaptureFiles& files, const std::filesystem::path& folder,
               const QDateTime& when) {
  const QString name =
      result.isImage() ? captureFileName(kScreenshotKind, when, QStringLiteral("png"))
                       : QString::fromStdString(std::filesystem::path(result.video.toStdString()).filename().string());
  const std::filesystem::path target = unique_in(folder, name);
  const std::filesystem::path side = side_name(target);
  std::error_code error;
  bool written = false;
  if (result.isImage()) {
    // O_EXCL makes the open fail if something took the temporary name after side_name looked.
    auto fd = open_private_file(side, O_WRONLY | O_EXCL);
    if (fd.ok()) {
      written =
          write_all(fd.value(), std::string_view(result.png.constData(), static_cast<size_t>(result.png.size()))) &&
          ::fsync(fd.value()) == 0;
      ::close(fd.value());
    }
  } else {
    written = std::filesystem::copy_file(result.video.toStdString(), side, error) && !error;
  }
  // If another program takes the target name after unique_in chose it, the rename fails and the
  // save returns false; no second name is tried. savedURL then keeps its earlier value.
  if (written && place_without_replacing(side, target)) {
    files.savedURL = target;
    return true;
  }
  // Reached on every failure, so no partial temporary file is left in the user's folder.
  std::filesystem::remove(side, error);
  return false;
}

bool save(const CaptureResult& result, CaptureFiles& files, const QDateTime& when) {
  const std::filesystem::path folder = save_folder(!result.isImage());
  // The error is not checked, because a folder that could not be made lets the write in save_into
  // fail.
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a first save makes ~/Pictures
  return save_into(result, files, folder, when);
}

std::optional<QImage> previewImage(const CaptureResult& result) {
  if (result.isImage()) {
    if (!result.image.isNull()) return result.image;
    return std::nullopt;
  }
  // The clipboard history's reader of movies (FFmpeg in a module of its own).
  QImage frame = clip::video_frame_at(result.video.toStdString(), 0.1, 600);
  if (frame.isNull()) return std::nullopt;
  return frame;
}

std::optional<double> movie_seconds(const std::filesystem::path& file) {
  const auto probe = clip::probe_video(file, 0);
  // Written as a negated comparison so that NaN is rejected along with zero and negative lengths.
  if (!probe || !(probe->duration > 0)) return std::nullopt;
  return probe->duration;
}

QString movie_size_text(const std::filesystem::path& file) {
  return QString::fromStdString(clip::file_size_text(file, native_island::islandEnglish()));
}

}  // namespace zarp::capture
