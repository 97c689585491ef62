#include "clipboard/clipboard_controller.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "clipboard/clip_open.h"
#include "zarp/base/fs.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zarp::clip {

namespace {

std::string bytes_of(const QByteArray& data) { return std::string(data.constData(), static_cast<size_t>(data.size())); }

double wall_clock_now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

std::optional<ClipCapture> read_capture(const QMimeData& data) {
  ClipCapture capture;
  if (data.hasUrls())
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) capture.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  if (data.hasText()) {
    const std::string text = data.text().toStdString();
    capture.reps.emplace_back(kPlainType, text);
    capture.string = text;
  }
  for (const char* type : {kRtfType, kHtmlType, kPngType}) {
    if (!data.hasFormat(QString::fromLatin1(type))) continue;
    const QByteArray bytes = data.data(QString::fromLatin1(type));
    if (!bytes.isEmpty()) capture.reps.emplace_back(type, bytes_of(bytes));
  }
  const bool has_png = std::any_of(capture.reps.begin(), capture.reps.end(),
                                   [](const Representation& r) { return r.first == kPngType; });
  if (!has_png && data.hasFormat(QString::fromLatin1(kTiffType))) {
    // A picture offered as TIFF only is kept as PNG; the TIFF is not stored.
    QImage image;
    if (image.loadFromData(data.data(QString::fromLatin1(kTiffType)), "TIFF")) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (image.save(&buffer, "PNG")) capture.reps.emplace_back(kPngType, bytes_of(png));
    }
  }
  if (capture.reps.empty() && capture.urls.empty()) return std::nullopt;
  return capture;
}

QMimeData* write_back_data(const std::vector<Representation>& reps, bool plain_only) {
  auto* data = new QMimeData;
  for (const Representation& rep : reps) {
    if (plain_only && rep.first != kPlainType) continue;
    const QByteArray bytes(rep.second.data(), static_cast<qsizetype>(rep.second.size()));
    if (rep.first == kPlainType) {
      data->setText(QString::fromUtf8(bytes));
    } else if (rep.first == kUriListType) {
      QList<QUrl> urls;
      for (const QByteArray& line : bytes.split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#')) urls.push_back(QUrl(QString::fromUtf8(line.trimmed())));
      data->setUrls(urls);
    } else {
      data->setData(QString::fromStdString(rep.first), bytes);
    }
  }
  data->setData(QString::fromStdString(own_write_type()), QByteArray());
  return data;
}

bool synthetic_paste() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  bool done = false;
  if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control != 0 && v != 0) {
      XTestFakeKeyEvent(display, control, True, CurrentTime);
      XTestFakeKeyEvent(display, v, True, CurrentTime);
      XTestFakeKeyEvent(display, v, False, CurrentTime);
      XTestFakeKeyEvent(display, control, False, CurrentTime);
      XFlush(display);
      done = true;
    }
  }
  XCloseDisplay(display);
  return done;
}

ClipboardController::ClipboardController(std::filesystem::path dir, ControllerOptions options)
    : options_(std::move(options)), store_(std::make_unique<ClipStore>(std::move(dir), options_.debounce_ms)) {
  if (!options_.now) options_.now = wall_clock_now;
  store_->set_retention_seconds(options_.retention_seconds);
  store_->prune(options_.now());
  if (auto* clipboard = QGuiApplication::clipboard()) {
    changes_ = connect(clipboard, &QClipboard::dataChanged, this, [this] { ++change_count_; });
  }
  timer_.setInterval(options_.tick_ms);
  connect(&timer_, &QTimer::timeout, this, &ClipboardController::tick);
  timer_.start();
}

ClipboardController::~ClipboardController() { stop(); }

bool ClipboardController::paused() const { return paused_; }

void ClipboardController::pause(std::optional<double> until) {
  paused_ = true;
  paused_until_ = until;
}

void ClipboardController::resume() {
  paused_ = false;
  paused_until_.reset();
  // What was copied during the pause stays unrecorded.
  last_seen_ = change_count_;
}

void ClipboardController::tick() {
  const double now = options_.now();
  if (paused_ && paused_until_ && now >= *paused_until_) resume();
  if (store_->prune(now)) emit entriesChanged();
  if (change_count_ == last_seen_) return;
  last_seen_ = change_count_;
  if (change_count_ == own_count_ || paused_) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard == nullptr ? nullptr : clipboard->mimeData();
  if (data == nullptr) return;
  std::vector<std::string> types;
  for (const QString& format : data->formats()) types.push_back(format.toStdString());
  std::optional<std::string> hint;
  if (data->hasFormat(QString::fromLatin1(kPasswordHintType)))
    hint = bytes_of(data->data(QString::fromLatin1(kPasswordHintType)).trimmed());
  const std::optional<FrontApp> front = options_.front_app ? options_.front_app() : std::nullopt;
  if (skip_reason(types, hint, front ? std::optional<std::string>(front->id) : std::nullopt)) return;
  auto capture = read_capture(*data);
  if (!capture) return;
  if (store_->add(*capture, front ? front->name : "", front ? front->id : "", now)) emit entriesChanged();
}

bool ClipboardController::copy(const std::string& id, bool plain_only) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const ClipEntry* entry = nullptr;
  for (const ClipEntry& e : store_->entries())
    if (e.id == id) {
      entry = &e;
      break;
    }
  if (entry == nullptr) return false;
  const auto reps = store_->payloads(*entry);
  if (reps.empty()) return false;
  clipboard->setMimeData(write_back_data(reps, plain_only));
  // Our own write: seen, and never recorded as a new copy.
  own_count_ = last_seen_ = change_count_;
  store_->touch(id, options_.now());
  emit entriesChanged();
  return true;
}

bool ClipboardController::write_own(const std::vector<Representation>& reps) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || reps.empty()) return false;
  clipboard->setMimeData(write_back_data(reps, false));
  own_count_ = last_seen_ = change_count_;
  return true;
}

bool ClipboardController::deliver_capture(const ClipCapture& capture, const std::string& app) {
  if (!store_->add(capture, app, ZARP_APP_IDENTIFIER, options_.now())) return false;
  emit entriesChanged();
  return true;
}

bool ClipboardController::open(const std::string& id, const std::string& title) {
  const ClipEntry* entry = nullptr;
  for (const ClipEntry& e : store_->entries())
    if (e.id == id) entry = &e;
  if (entry == nullptr) return false;
  switch (entry->kind) {
    case ClipKind::image: {
      for (const Representation& rep : store_->payloads(*entry)) {
        if (rep.first != kPngType) continue;
        auto runtime = private_runtime_dir(ZARP_APP_IDENTIFIER);
        if (!runtime.ok()) return false;
        auto copy = write_open_copy(*runtime, open_file_name(title, entry->id), rep.second);
        return copy.ok() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(copy->string())));
      }
      return false;
    }
    case ClipKind::link: {
      const QString address = QString::fromStdString(entry->preview).trimmed();
      return is_link(address) && QDesktopServices::openUrl(QUrl(address));
    }
    case ClipKind::file: {
      bool any = false;
      for (const std::string& url : entry->urls) {
        const QUrl parsed(QString::fromStdString(url));
        if (parsed.isValid() && parsed.isLocalFile()) any |= QDesktopServices::openUrl(parsed);
      }
      return any;
    }
    default: return false;
  }
}

bool ClipboardController::paste(const std::string& id, bool plain_only) {
  return copy(id, plain_only) && synthetic_paste();
}

void ClipboardController::stop() {
  if (stopped_) return;
  stopped_ = true;
  timer_.stop();
  disconnect(changes_);
  store_->shut_down();
}

}  // namespace zarp::clip
