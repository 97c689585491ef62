/*
 * Shows finished captures as a stack of small floating cards that can be copied, saved, dragged
 * out, pinned, opened elsewhere or thrown away. CaptureOverlay::add() creates a card, connects its
 * callbacks and puts it at the front of items_, and layout() or slide() moves the cards to their
 * places. A card goes by leave(), whose animation ends in onClose and so in remove(), which
 * deletes it and closes the gap. The overlay's hidden_ says that the whole stack is tucked away,
 * while a card's own hidden_ marks the one covered card whose click brings the stack back.
 */
#include "capture/capture_overlay.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QEasingCurve>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/open_with.h"
#include "capture/recording_options.h"
#include "controller/x11_windows.h"
#include "shared/language.h"
#include "zarp/base/fs.h"
#include "zarp/obsidian_vault/vault_trash.h"

namespace zarp::capture {

namespace {

using native_island::pick;

// The curve runs from (0, 0) to (1, 1), with the arguments as its two control points. A y above 1
// overshoots: spring_curve() with 1.29 reaches about 1.03 at parameter 0.7 before settling at 1,
// so a card runs slightly past its target and returns.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}
const QEasingCurve& spring_curve() {
  static const QEasingCurve c = bezier(0.52, 1.29, 0.66, 1);
  return c;
}
const QEasingCurve& ease_in_curve() {
  static const QEasingCurve c = bezier(0.42, 0, 1, 1);
  return c;
}
const QEasingCurve& fade_curve() {
  static const QEasingCurve c = bezier(0.44, 0.95, 0.66, 1);
  return c;
}

// No start value is set, so the animation begins at whatever the property holds now, and a card
// caught in mid-move goes on from where it is. The animation deletes itself when it stops, so
// callers may use the returned pointer to connect to finished right away but must not keep it.
QPropertyAnimation* animate(QObject* target, const char* property, QVariant to, int ms, const QEasingCurve& curve) {
  auto* a = new QPropertyAnimation(target, property, target);
  a->setDuration(ms);
  a->setEndValue(to);
  a->setEasingCurve(curve);
  a->start(QAbstractAnimation::DeleteWhenStopped);
  return a;
}

QToolButton* corner_button(QWidget* parent, const QString& glyph, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  // The two spaces in a tip part the name from its gesture hint: "Close  swipe left" gives the
  // accessible name "Close".
  b->setAccessibleName(tip.section(QLatin1String("  "), 0, 0));
  b->setFixedSize(20, 20);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(
      QStringLiteral("QToolButton { background: rgba(255,255,255,230); color: rgba(0,0,0,190); "
                     "border: none; border-radius: 10px; font-weight: bold; font-size: 11px; }"));
  return b;
}

// The two corner symbols no font here has: a push pin and an eye.
QIcon drawn_symbol(bool pin) {
  // Drawn at 28 × 28 and shown at the 12 × 12 icon size the card sets, so the strokes are scaled
  // down rather than up.
  QPixmap pixmap(QSize(28, 28));
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0, 0, 0, 190);
  p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (pin) {
    p.setBrush(ink);
    p.drawEllipse(QRectF(9, 4, 10, 10));
    p.drawLine(QPointF(7, 15), QPointF(21, 15));
    p.drawLine(QPointF(14, 15), QPointF(14, 25));
  } else {
    QPainterPath eye;
    eye.moveTo(3, 14);
    eye.quadTo(14, 3, 25, 14);
    eye.quadTo(14, 25, 3, 14);
    p.drawPath(eye);
    p.setBrush(ink);
    p.drawEllipse(QPointF(14, 14), 3.5, 3.5);
  }
  return QIcon(pixmap);
}

QPushButton* pill_button(QWidget* parent, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setFixedSize(84, 27);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: rgba(255,255,255,235); color: rgba(0,0,0,217); "
                     "border: none; border-radius: 13px; font-size: 12px; font-weight: 500; }"));
  return b;
}

// The names beside a file in one folder, for writing without replacing.
bool copy_then_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The bytes go to a sibling first, such as shot.png.part-4242 for process 4242. Being in the
  // same folder, it can be renamed over the target in one step, so a copy that breaks off leaves
  // the old target as it was.
  std::filesystem::path side = to;
  side += QStringLiteral(".part-%1").arg(::getpid()).toStdString();
  std::error_code error;
  // copy_file() without an overwrite option fails on an existing file, so a leftover of the same
  // name has to go first.
  std::filesystem::remove(side, error);
  if (!std::filesystem::copy_file(from, side, error) || error) {
    std::filesystem::remove(side, error);
    return false;
  }
  std::filesystem::rename(side, to, error);  // over what the user chose to replace
  if (error) std::filesystem::remove(side, error);
  return !error;
}

}  // namespace

namespace {
OverlayServices& overlay_service_defaults() {
  static OverlayServices services;
  return services;
}
}  // namespace

const OverlayServices& default_overlay_services() { return overlay_service_defaults(); }
void set_default_overlay_services(OverlayServices services) { overlay_service_defaults() = std::move(services); }

// The card only borrows actions and services: the overlay passes the addresses of its own members,
// which must outlive the card. onClose, onReveal and onHide are called without a test, so whoever
// creates a card sets them before it can be used.
CaptureThumbnail::CaptureThumbnail(CaptureResult result, const CaptureActions* actions, const OverlayServices* services)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      result_(std::move(result)),
      actions_(actions),
      services_(services) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  // The window is larger than the card by the margin on each side, which leaves room for the
  // shadow; cardArea() gives the card's place inside it.
  setFixedSize(static_cast<int>(kCardWidth + 2 * kPanelMargin), static_cast<int>(kCardHeight + 2 * kPanelMargin));
  setAccessibleName(result_.isImage() ? pick("Screenshot thumbnail", "截图缩略图")
                                      : pick("Recording thumbnail", "录屏缩略图"));
  if (auto picture = previewImage(result_)) preview_ = *picture;
  else {
    // A capture without a preview gets a blank picture with a real size, since both the painting
    // and the drag pixmap scale by the preview's proportions.
    preview_ = QImage(160, 100, QImage::Format_ARGB32_Premultiplied);
    preview_.fill(Qt::transparent);
  }
  // A recording's length is read beside the main thread, once per card.
  if (!result_.isImage()) {
    // The worker only carries this pointer along. It is tested and used in the function posted to
    // qApp, which runs on the main thread, because the card may be closed while the length is
    // still being read.
    QPointer<CaptureThumbnail> self(this);
    const std::filesystem::path movie = result_.video.toStdString();
    QThreadPool::globalInstance()->start([self, movie] {
      const std::optional<double> seconds = movie_seconds(movie);
      QMetaObject::invokeMethod(qApp, [self, seconds] {
        if (!self) return;
        self->seconds_ = seconds;
        self->update();
      });
    });
  }
  // Without a compositing manager the margin cannot be see-through: the
  // window is cut to the card itself.
  if (!native_island::compositing_manager_running()) {
    QPainterPath card;
    card.addRoundedRect(cardArea(), kCardRadius, kCardRadius);
    // The mask also cuts off the shadow that paintEvent() draws outside the card.
    setMask(QRegion(card.toFillPolygon().toPolygon()));
  }
  const QRect area = cardArea().toRect();
  auto* copy = pill_button(this, pick("Copy", "复制"));
  auto* save = pill_button(this, pick("Save", "保存"));
  // Half of the 84 wide pill is 42. Copy covers 32 to 5 above the centre and Save 5 to 32 below
  // it, which leaves a gap of 10 between them.
  copy->move(area.center().x() - 42, area.center().y() - 32);
  save->move(area.center().x() - 42, area.center().y() + 5);
  connect(copy, &QPushButton::clicked, this, [this] {
    actions_->copy(*this);
    showFlash(pick("Copied", "已复制"));
  });
  connect(save, &QPushButton::clicked, this, [this] {
    actions_->save(*this);
    showFlash(pick("Saved", "已保存"));
  });
  auto* close = corner_button(this, QStringLiteral("✕"), pick("Close", "关闭") + "  " + pick("swipe left", "向左扫"));
  close->move(area.left() + 6, area.top() + 6);
  connect(close, &QToolButton::clicked, this, [this] { leave(); });
  QToolButton* topRight = result_.isImage() ? corner_button(this, QString(), pick("Pin to screen", "钉在屏幕上"))
                                            : corner_button(this, QString(), pick("Quick Look", "快速查看"));
  topRight->setIcon(drawn_symbol(result_.isImage()));
  topRight->setIconSize(QSize(12, 12));
  // QRect::right() is the last pixel inside, not the edge after it. In an area with pixels 0 to
  // 199, x is 174 and the 20 wide button covers 174 to 193, leaving the same 6 free as on the
  // left.
  topRight->move(area.right() - 6 - 19, area.top() + 6);
  connect(topRight, &QToolButton::clicked, this, [this] {
    if (result_.isImage()) actions_->pin(*this);
    else if (services_->quickLook) services_->quickLook(result_);
  });
  QToolButton* bottomLeft =
      result_.isImage()
          ? corner_button(this, QStringLiteral("✎"), pick("Annotate", "标注") + "  " + pick("double-click", "双击"))
          : corner_button(this, QStringLiteral("✂"), pick("Edit video", "剪辑") + "  " + pick("double-click", "双击"));
  bottomLeft->move(area.left() + 6, area.bottom() - 6 - 19);
  connect(bottomLeft, &QToolButton::clicked, this, [this] { annotateOrEdit(); });
  // The share button's place: the desktop's programs for the file, and mail.
  QToolButton* share = corner_button(this, QStringLiteral("↗"),
                                     pick("Open With", "打开方式") + "  " + pick("or drag it out", "或直接拖走"));
  share->move(area.right() - 6 - 19, area.bottom() - 6 - 19);
  connect(share, &QToolButton::clicked, this, [this, share] {
    QMenu menu;
    const auto file = fileURL();
    if (file) {
      for (const DesktopApp& app : apps_for_file(QString::fromStdString(file->string()))) {
        // Copied for the action, because the menu runs after the loop and its app variable have
        // ended.
        const QString id = app.id, path = QString::fromStdString(file->string());
        menu.addAction(app.name, [id, path] { open_with_app(id, path); });
      }
    }
    menu.addSeparator();
    menu.addAction(pick("Open in Mail…", "用邮件发送…"), [this] {
      if (auto f = fileURL(); f && services_->mail) services_->mail(QString::fromStdString(f->string()));
    });
    menu.exec(share->mapToGlobal(QPoint(0, share->height())));
  });
  // setHovering() shows and hides exactly this list, so a new button has to be added here to
  // follow the pointer.
  controls_ = {copy, save, close, topRight, bottomLeft, share};
  for (QWidget* c : controls_) c->hide();
}

QRectF CaptureThumbnail::cardArea() const { return QRectF(kPanelMargin, kPanelMargin, kCardWidth, kCardHeight); }

// Unlike QWidget's function of this name, it leaves the window on screen: the card gets a dark
// cover with a chevron, loses its buttons, and takes a click as a request to reveal the stack.
void CaptureThumbnail::setHidden(bool on) {
  hidden_ = on;
  if (on) setHovering(false);
  update();
}

void CaptureThumbnail::setHovering(bool on) {
  // A covered card never counts as hovered, so moving the pointer over it cannot bring the buttons
  // back above the cover.
  hovering_ = on && !hidden_;
  for (QWidget* c : controls_) c->setVisible(hovering_);
  update();
}

void CaptureThumbnail::enterEvent(QEnterEvent*) { setHovering(true); }
void CaptureThumbnail::leaveEvent(QEvent*) { setHovering(false); }

void CaptureThumbnail::mouseDoubleClickEvent(QMouseEvent*) {
  if (!hidden_) annotateOrEdit();
}

void CaptureThumbnail::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressedAt_ = e->position();
}

void CaptureThumbnail::mouseMoveEvent(QMouseEvent* e) {
  // Dragged out: the card's file, for file managers, editors and mail.
  if (!(e->buttons() & Qt::LeftButton) || !pressedAt_) return;
  // The distance is the sum of both axes: with a platform threshold of 10, a move of 6 across and
  // 4 down starts a drag and one of 5 and 4 does not.
  if ((e->position() - *pressedAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return;
  // Forgotten before exec(), which runs its own event loop, so that later moves of the same press
  // cannot start a second drag.
  pressedAt_.reset();
  auto* data = new QMimeData;
  if (const auto file = fileURL()) data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file->string()))});
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->setPixmap(QPixmap::fromImage(preview_.scaled(84, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  drag->exec(Qt::CopyAction);
}

void CaptureThumbnail::mouseReleaseEvent(QMouseEvent* e) {
  pressedAt_.reset();
  // Reveals on release rather than on press; hidden_ is set by the overlay on one card of a tucked
  // stack.
  if (e->button() == Qt::LeftButton && hidden_) onReveal();
}

void CaptureThumbnail::annotateOrEdit() {
  if (result_.isImage()) actions_->annotate(*this);
  else actions_->open(*this);
}

void CaptureThumbnail::wheelEvent(QWheelEvent* e) {
  // Passed on instead of handled here, because a vertical scroll concerns the whole stack and only
  // a sideways swipe this card.
  emit scrolled(this, e);
  e->accept();
}

std::optional<std::filesystem::path> CaptureThumbnail::fileURL() {
  return capture::fileURL(result_, files, services_->work_folder ? services_->work_folder() : std::nullopt);
}

// A recording always names its video, but an image has a stored file only once files.savedURL is
// set. Until then the menu offers neither Move to Trash nor Show in Folder, and moveToTrash() has
// nothing to move.
std::optional<std::filesystem::path> CaptureThumbnail::storedFile() const {
  if (!result_.isImage()) return std::filesystem::path(result_.video.toStdString());
  return files.savedURL;
}

void CaptureThumbnail::showFlash(const QString& text) {
  flash_ = text;
  update();
  QPointer<CaptureThumbnail> self(this);
  QTimer::singleShot(900, this, [self] {
    if (!self) return;
    self->flash_.clear();
    self->update();
  });
}

bool CaptureThumbnail::saveAs(const std::filesystem::path& target) {
  const auto file = fileURL();
  if (!file) return false;
  std::error_code error;
  // Choosing the card's own file writes nothing. The error is ignored on purpose of the next step:
  // a target that does not exist yet sets it and returns false, which is the normal case of a new
  // name.
  if (std::filesystem::equivalent(*file, target, error)) return false;
  if (!copy_then_rename(*file, target)) return false;
  // From here on storedFile() is the chosen target, so Move to Trash and Show in Folder act on
  // that copy. A recording keeps pointing at its video.
  if (result_.isImage()) files.savedURL = target;
  return true;
}

void CaptureThumbnail::moveToTrash() {
  // The freedesktop Trash, through the notes' own implementation: the home
  // Trash on the home's file system, else the one at the top of the file's.
  if (const auto stored = storedFile()) {
    const int dir = ::open(stored->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    // The entry is looked up relative to the opened folder and without following a link, so a
    // symbolic link is examined as itself and not as the file it leads to. When this lookup fails,
    // the descriptor has not been handed to a VaultFolder and is closed below.
    if (dir >= 0 && ::fstatat(dir, stored->filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      obsidian_vault::VaultFolder folder(dir, stored->parent_path());
      (void)obsidian_vault::move_to_trash(folder, stored->filename().string(), st);
    } else if (dir >= 0) {
      ::close(dir);
    }
  }
  leave();
}

// The labels of contextMenuEvent() in the same order, with an empty string for each separator. The
// two are written out separately, so an entry added, moved or made conditional in one needs the
// same change in the other.
QStringList CaptureThumbnail::menuEntries() {
  QStringList entries;
  const bool image = result_.isImage();
  entries << (image ? pick("Annotate…", "标注…") : pick("Open Video Editor…", "打开视频编辑器…")) << QString();
  entries << pick("Quick Look", "快速查看") << pick("Save As…", "另存为…") << QString();
  entries << pick("Open With", "打开方式") << pick("Open in Mail…", "用邮件发送…") << QString();
  if (storedFile())
    entries << pick("Move to Trash", "移到废纸篓") << pick("Show in Folder", "在文件夹中显示") << QString();
  if (image) entries << pick("Pin to Screen", "钉在屏幕上") << QString();
  entries << pick("Temporarily Hide", "暂时隐藏") << pick("Close", "关闭");
  return entries;
}

void CaptureThumbnail::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu;
  const bool image = result_.isImage();
  menu.addAction(image ? pick("Annotate…", "标注…") : pick("Open Video Editor…", "打开视频编辑器…"),
                 [this] { annotateOrEdit(); });
  menu.addSeparator();
  menu.addAction(pick("Quick Look", "快速查看"), [this] {
    if (services_->quickLook) services_->quickLook(result_);
  });
  menu.addAction(pick("Save As…", "另存为…"), [this] {
    const auto file = fileURL();
    if (!file) return;
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(file->filename().string()));
    // An empty name means the dialog was cancelled.
    if (!chosen.isEmpty()) saveAs(chosen.toStdString());
  });
  menu.addSeparator();
  QMenu* with = menu.addMenu(pick("Open With", "打开方式"));
  if (const auto file = fileURL()) {
    const QString path = QString::fromStdString(file->string());
    for (const DesktopApp& app : apps_for_file(path)) {
      const QString id = app.id;
      with->addAction(app.name, [id, path] { open_with_app(id, path); });
    }
  }
  menu.addAction(pick("Open in Mail…", "用邮件发送…"), [this] {
    if (auto f = fileURL(); f && services_->mail) services_->mail(QString::fromStdString(f->string()));
  });
  menu.addSeparator();
  // Looked up when the menu opens, so an image saved since the last time now gets these two
  // entries.
  if (const auto stored = storedFile()) {
    menu.addAction(pick("Move to Trash", "移到废纸篓"), [this] { moveToTrash(); });
    const QString path = QString::fromStdString(stored->string());
    menu.addAction(pick("Show in Folder", "在文件夹中显示"), [this, path] {
      if (services_->reveal) services_->reveal(path);
    });
    menu.addSeparator();
  }
  if (image) {
    menu.addAction(pick("Pin to Screen", "钉在屏幕上"), [this] { actions_->pin(*this); });
    menu.addSeparator();
  }
  menu.addAction(pick("Temporarily Hide", "暂时隐藏"), [this] { onHide(); });
  menu.addAction(pick("Close", "关闭"), [this] { leave(); });
  menu.exec(e->globalPos());
}

// Paints from back to front: shadow, background, picture, video bar, hover shade, cover, border,
// flash. The clip to the rounded card holds from the background to the cover and is lifted before
// the border and the flash.
void CaptureThumbnail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card = cardArea();
  QPainterPath rounded;
  rounded.addRoundedRect(card, kCardRadius, kCardRadius);
  // The shadow, as rings fading out below the card.
  for (int i = 12; i >= 2; i -= 2) {
    QPainterPath ring;
    ring.addRoundedRect(card.translated(0, 8).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), kCardRadius + i / 2.0,
                        kCardRadius + i / 2.0);
    // The six rings reach 6 down to 1 beyond the lowered card and overlap, so the faint layers add
    // up inwards: a point 3.5 outside lies in the rings of 6, 5 and 4 and gets three of them.
    p.fillPath(ring, QColor(0, 0, 0, 12));
  }
  p.save();
  p.setClipPath(rounded);
  if (result_.isImage()) {
    p.fillRect(card, QColor::fromRgbF(0.97, 0.97, 0.97));
    // A checkerboard that shows through transparent parts of an image. Column plus row decides:
    // column 1 in row 0 is odd and darker, column 1 in row 1 is even and keeps the ground colour.
    for (double y = card.top(); y < card.bottom(); y += 8)
      for (double x = card.left(); x < card.right(); x += 8)
        if ((static_cast<int>((x - card.left()) / 8) + static_cast<int>((y - card.top()) / 8)) % 2)
          p.fillRect(QRectF(x, y, 8, 8), QColor::fromRgbF(0.91, 0.91, 0.91));
  } else {
    p.fillRect(card, Qt::black);
  }
  // Scaled to fill the card, the aspect kept.
  const QSizeF fill = QSizeF(preview_.size()).scaled(card.size(), Qt::KeepAspectRatioByExpanding);
  // Centred, so the overhang is cut equally on both sides: in a card of 200 × 140, a picture of
  // 160 × 100 would grow to 224 × 140 and lose 12 left and right.
  p.drawImage(QRectF(card.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), preview_);
  if (!result_.isImage() && !hovering_) paintVideoInfo(p, card);
  if (hovering_) p.fillRect(card, QColor(0, 0, 0, 77));
  if (hidden_) {
    p.fillRect(card, QColor(40, 40, 44, 200));
    p.setPen(QPen(QColor(255, 255, 255, 217), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF top(card.center().x(), card.top() + 12);
    p.drawPolyline(QPolygonF({top + QPointF(-9, 5), top, top + QPointF(9, 5)}));
  }
  p.restore();
  p.setPen(QPen(QColor(128, 128, 128, 102), 1));
  p.setBrush(Qt::NoBrush);
  // Half a point inwards, so that the 1 wide line falls on whole pixels inside the card.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
  if (!flash_.isEmpty()) {
    QFont font = p.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const double w = QFontMetricsF(font).horizontalAdvance(flash_) + 24;
    const QRectF pill(card.center().x() - w / 2, card.center().y() - 13, w, 26);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, 13, 13);
    p.fillPath(capsule, QColor(0, 0, 0, 179));
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, flash_);
  }
}

// Empty until the worker has delivered the length, and also when it found none.
QString CaptureThumbnail::infoDuration() const { return seconds_ ? video_duration_text(*seconds_) : QString(); }

QString CaptureThumbnail::infoSize() const { return movie_size_text(result_.video.toStdString()); }

void CaptureThumbnail::paintVideoInfo(QPainter& p, const QRectF& card) const {
  // A bar along the card's bottom: a camera, the length, then the size at
  // the right.
  const QRectF bar(card.left(), card.bottom() - 30, card.width(), 30);
  p.fillRect(bar, QColor(0, 0, 0, 115));
  const QRectF row = bar.adjusted(10, 0, -10, 0);
  const double mid = row.center().y();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(row.left(), mid - 4.5, 11, 9), 2, 2);
  p.drawPolygon(QPolygonF({QPointF(row.left() + 12, mid - 1), QPointF(row.left() + 16, mid - 4),
                           QPointF(row.left() + 16, mid + 4), QPointF(row.left() + 12, mid + 1)}));
  QFont length = p.font();
  length.setPixelSize(14);
  length.setWeight(QFont::DemiBold);
  p.setFont(length);
  p.setPen(Qt::white);
  // Starts after the camera, 16 wide, and a gap of 7. Length and size share this rectangle, one
  // aligned left and the other right.
  const QRectF text = row.adjusted(16 + 7, 0, 0, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, infoDuration());
  QFont size = p.font();
  size.setPixelSize(13);
  size.setWeight(QFont::Medium);
  p.setFont(size);
  p.setPen(QColor(255, 255, 255, 217));
  p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, infoSize());
}

void CaptureThumbnail::leave() {
  // A second request, such as a swipe after a click on Close, must not start another animation.
  if (leaving) return;
  // Set before the animation starts: active() skips the card from now on, so no layout gives it a
  // new target. An animation started on the same property would stop this one before its end, and
  // finished, which leads to onClose, would not come.
  leaving = true;
  const QRectF screen = this->screen() ? QRectF(this->screen()->geometry()) : QRectF();
  auto* a = animate(this, "geometry", leaving_end(QRectF(geometry()), screen).toRect(), 500, ease_in_curve());
  QPointer<CaptureThumbnail> self(this);
  connect(a, &QPropertyAnimation::finished, this, [self] {
    if (!self) return;
    self->hide();
    self->onClose(*self);
  });
}

CaptureOverlay::CaptureOverlay(OverlayServices s) : services(std::move(s)) {}

CaptureOverlay::~CaptureOverlay() {
  // The cards are windows without a parent, so nothing else deletes them here. The actions and
  // services they point to are members and still exist at this point.
  for (CaptureThumbnail* card : items_) delete card;
}

std::vector<CaptureThumbnail*> CaptureOverlay::active() const {
  std::vector<CaptureThumbnail*> out;
  for (CaptureThumbnail* card : items_)
    if (!card->leaving) out.push_back(card);
  return out;
}

std::optional<QRectF> CaptureOverlay::stackFrame() const {
  // The stack stays on the screen it was last laid out for; the primary screen serves only until a
  // frame has been given.
  if (frame_) return frame_;
  if (QScreen* primary = QGuiApplication::primaryScreen()) return QRectF(primary->geometry());
  return std::nullopt;
}

void CaptureOverlay::remove(CaptureThumbnail& card) {
  std::erase(items_, &card);
  // Not deleted at once, because this call comes from the card's own animation handler, which
  // still has to return. The card is out of items_ already, so the layout below closes the gap.
  card.deleteLater();
  layout(nullptr, std::nullopt);
}

void CaptureOverlay::add(const CaptureResult& result, const QRect& screenFrame) {
  auto* card = new CaptureThumbnail(result, &actions, &services);
  QPointer<CaptureOverlay> self(this);
  card->onClose = [self](CaptureThumbnail& c) {
    if (self) self->remove(c);
  };
  card->onReveal = [self] {
    if (self) self->reveal();
  };
  card->onHide = [self] {
    if (self) self->tuck();
  };
  connect(card, &CaptureThumbnail::scrolled, this, [this](CaptureThumbnail* c, QWheelEvent* e) {
    ScrollPhase phase = ScrollPhase::none;
    switch (e->phase()) {
      case Qt::ScrollBegin: phase = ScrollPhase::begin; break;
      case Qt::ScrollUpdate: phase = ScrollPhase::update; break;
      case Qt::ScrollEnd: phase = ScrollPhase::end; break;
      case Qt::ScrollMomentum: phase = ScrollPhase::momentum; break;
      default: break;
    }
    // Touchpads report pixels. A wheel reports eighths of a degree, so one usual notch of 120
    // becomes 15.
    const QPointF delta = e->pixelDelta().isNull() ? QPointF(e->angleDelta()) / 8.0 : QPointF(e->pixelDelta());
    handleScroll(c, phase, delta.x(), delta.y(), e->inverted());
  });
  // The newest card is first and takes place 0; the older ones each move on by one.
  items_.insert(items_.begin(), card);
  // An empty screen frame means that none was given, and the stack keeps the frame it has.
  const std::optional<QRectF> given = screenFrame.isEmpty() ? std::nullopt : std::optional<QRectF>(QRectF(screenFrame));
  if (!hidden_) {
    layout(card, given);
    return;
  }
  const auto frame = given ? given : stackFrame();
  if (!frame) {
    layout(card, given);
    return;
  }
  hidden_ = false;
  for (CaptureThumbnail* c : items_) c->setHidden(false);
  // A tucked stack comes back as a whole, the new card included, since it is in items_ by now. It
  // stays at opacity 0 for the first 250 of the slide's 300 ms and then fades in, instead of
  // rising like a card added to an open stack.
  slide(0, 300, *frame);
  card->setWindowOpacity(0);
  card->setGeometry(panel_rect(card_rect(*frame, 0)).toRect());
  card->show();
  QPointer<CaptureThumbnail> shown(card);
  QTimer::singleShot(250, this, [shown] {
    if (shown) animate(shown, "windowOpacity", 1.0, 300, fade_curve());
  });
}

void CaptureOverlay::layout(CaptureThumbnail* added, std::optional<QRectF> frame) {
  if (frame) frame_ = frame;
  const auto screen = frame ? frame : stackFrame();
  if (!screen) return;
  const auto cards = active();
  // A tucked stack stays tucked when a card is removed, with the offset worked out again for the
  // smaller number of cards.
  const double b = hidden_ && !cards.empty() ? tuck_offset(static_cast<int>(cards.size())) : 0;
  for (size_t j = 0; j < cards.size(); ++j) {
    const QRectF target = panel_rect(card_rect(*screen, static_cast<int>(j)).translated(0, b));
    CaptureThumbnail* card = cards[j];
    if (card == added) {
      // Placed at its starting point before show(), so that it does not appear elsewhere first.
      card->setGeometry(rising_start(target, *screen).toRect());
      card->show();
      animate(card, "geometry", target.toRect(), 500, spring_curve());
    } else {
      animate(card, "geometry", target.toRect(), 200, QEasingCurve(QEasingCurve::InOutQuad));
    }
  }
  if (cards.empty()) {
    // Without cards there is nothing left to click for a reveal, so the tucked state ends here and
    // the next capture opens normally.
    hidden_ = false;
    for (CaptureThumbnail* c : items_) c->setHidden(false);
  }
}

// Moves the cards to their places shifted down by offset, 0 being the open stack. moving_ is
// raised for the duration and makes tuck() refuse; the animations are equally long, so the last
// card's end lowers it.
void CaptureOverlay::slide(double offset, int ms, const QRectF& frame) {
  moving_ = true;
  const auto cards = active();
  QPointer<CaptureOverlay> self(this);
  for (size_t j = 0; j < cards.size(); ++j) {
    const QRectF target = panel_rect(card_rect(frame, static_cast<int>(j)).translated(0, offset));
    auto* a = animate(cards[j], "geometry", target.toRect(), ms, spring_curve());
    if (j + 1 == cards.size())
      connect(a, &QPropertyAnimation::finished, this, [self] {
        if (self) self->moving_ = false;
      });
  }
  // With no cards there is no animation whose end could lower the flag.
  if (cards.empty()) moving_ = false;
}

void CaptureOverlay::tuck() {
  const auto cards = active();
  const auto frame = stackFrame();
  if (hidden_ || moving_ || cards.empty() || !frame) return;
  hidden_ = true;
  // Only the oldest card, the last in the list, gets the cover and takes the click that reveals
  // the stack.
  for (CaptureThumbnail* c : items_) c->setHidden(c == cards.back());
  slide(tuck_offset(static_cast<int>(cards.size())), 500, *frame);
}

void CaptureOverlay::reveal() {
  const auto frame = stackFrame();
  // moving_ is not asked here, so a stack still sliding away can be called back.
  if (!hidden_ || !frame) return;
  hidden_ = false;
  for (CaptureThumbnail* c : items_) c->setHidden(false);
  slide(0, 300, *frame);
}

void CaptureOverlay::dismissAll() {
  // active() returns a copy of the list, and each card reaches remove() on its own when its
  // animation has ended.
  for (CaptureThumbnail* card : active()) card->leave();
}

void CaptureOverlay::handleScroll(CaptureThumbnail* card, ScrollPhase phase, double dx, double dy, bool inverted) {
  switch (scroll_meaning(phase, dx, dy, inverted)) {
    case ScrollMeaning::swipe:
      if (hidden_) return;
      // Each card sums up its own swipe, so sideways movement over one card does not count towards
      // closing another. In a tucked stack swipes are ignored.
      if (card->swipe.add(phase, dx)) card->leave();
      return;
    case ScrollMeaning::down: tuck(); return;
    case ScrollMeaning::up: reveal(); return;
  }
}

}  // namespace zarp::capture
