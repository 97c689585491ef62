/*
 * Drives the clipboard shelf: a frameless QML window that slides up from the bottom of the screen,
 * with its preview, menus, keys and drags. Input changes the model or the store; reload copies the
 * store into the model, and notify tells the QML what to read again. closing_ marks a window that
 * is still visible but sliding out, while dragging_ and menu_open_ keep a loss of focus from
 * closing it. openings_ counts the times it was opened, so that late answers can tell whether they
 * still belong to the shelf now on screen.
 */
#include "clipboard/shelf_view.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

#include "clipboard/blur_behind.h"
#include "clipboard/clip_drag.h"
#include "clipboard/clip_file_probe.h"
#include "clipboard/clip_images.h"
#include "clipboard/clip_menus.h"
#include "clipboard/clip_preview.h"
#include "clipboard/clip_previewer.h"
#include "controller/hot_key_x11.h"
#include "model/settings_store.h"
#include "shared/language.h"
#include "views/offline_engine.h"

namespace zarp::clip {

namespace {

// The id handed to grab and given back to the hot key's callback, which compares it before
// toggling.
constexpr int kShelfHotKey = 1;
constexpr int kKeyV = 9;                 // the V key's code in the key-code table
constexpr int kControlCommand = 0x1100;  // Control and Command: Ctrl+Super on X11
// The strip's square cards: the shelf's height less the header (60) and the
// room above and below the row (8, 24).
constexpr double kCardChrome = 92;
constexpr double kDragCorner = 16;  // the card face's corner radius

QString text(const std::string& s) { return QString::fromStdString(s); }

// A dragged card's data as XDND hands it over: each type read from the
// store only when the drop target asks for it. Plain text is also offered
// under "text/plain", the name X programs ask for first.
class ClipDragData : public QMimeData {
 public:
  explicit ClipDragData(std::vector<DragOffer> offers) : offers_(std::move(offers)) {}
  QStringList formats() const override {
    QStringList out;
    for (const DragOffer& offer : offers_) {
      out << QString::fromStdString(offer.type);
      if (offer.type == kPlainType) out << QStringLiteral("text/plain");
    }
    return out;
  }
  bool hasFormat(const QString& type) const override { return find(type) != nullptr; }

 protected:
  // An offer whose bytes cannot be had gives an invalid QVariant, so the drop target sees no data
  // for that type.
  QVariant retrieveData(const QString& type, QMetaType) const override {
    const DragOffer* offer = find(type);
    if (offer == nullptr) return {};
    const auto bytes = offer_bytes(*offer);
    if (!bytes) return {};
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
  }

 private:
  // Undoes the alias that formats() adds: a request for "text/plain" is answered by the kPlainType
  // offer. The pointer leads into offers_, which is not changed after construction.
  const DragOffer* find(const QString& type) const {
    const std::string wanted = type == QLatin1String("text/plain") ? std::string(kPlainType) : type.toStdString();
    for (const DragOffer& offer : offers_)
      if (offer.type == wanted) return &offer;
    return nullptr;
  }
  std::vector<DragOffer> offers_;
};

double now_seconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Thumbnails and program icons from the shared cache: "thumb/<entry id>",
// "icon/<desktop id or window class>". Only what the cache holds is drawn;
// the shelf asks the cache to make the rest and redraws when it has.
class ClipImageProvider : public QQuickImageProvider {
 public:
  ClipImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize&) override {
    // Drops the "?1" that cards() puts behind a thumbnail's address: "thumb/abc?1" looks up "abc".
    const QString key = id.section('?', 0, 0);
    QImage image;
    if (key.startsWith("thumb/")) image = ClipImages::shared().cached(key.mid(6).toStdString());
    if (key.startsWith("icon/")) image = ClipImages::shared().cached_icon(key.mid(5).toStdString());
    if (key.startsWith("file/")) image = ClipImages::shared().cached_file_icon(key.mid(5).toStdString());
    // Qt treats a null image from a provider as a failed load, so a picture that is not cached is
    // answered with one transparent pixel.
    if (image.isNull()) {
      image = QImage(1, 1, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
    }
    if (size != nullptr) *size = image.size();
    return image;
  }
};

// Created on first use and shared by all readers and writers of settings in this file.
native_island::SettingsStore& shelf_settings() {
  static native_island::SettingsStore store(native_island::SettingsStore::default_path());
  return store;
}

bool is_video_kind(const ClipEntry& e) { return media_kind(e) == ClipMedia::video; }

}  // namespace

// A missing value is passed on as 0, and atoll also gives 0 for text that does not start with a
// number, so both take the fallback.
double stored_retention_seconds() {
  // 1, 7, 30 or 365 days, else 30.
  const auto days = shelf_settings().read("clipboardRetentionDays");
  return retention_seconds_for(days ? std::atoll(days->c_str()) : 0);
}

double clamp_shelf_height(double height) {
  // Negated on purpose for NaN, which fails each comparison: it ends at the minimum here, while a
  // test for "less than" would let it through.
  if (!(height > kShelfMinHeight)) return kShelfMinHeight;  // a missing value reads 0
  return std::min(height, kShelfMaxHeight);
}

// The order matters. Window and previewer are in place before reload fills the model and sends the
// first signals, and the hot key comes last, when the shelf it toggles is complete.
ShelfView::ShelfView(ClipboardController& controller, ShelfHooks hooks)
    : controller_(controller), hooks_(std::move(hooks)) {
  // Card titles, ages and notices are texts of the island's language.
  QObject::connect(&native_island::languageChanged(), &native_island::LanguageNotifier::changed, this, [this] {
    emit languageChanged();
    emit cardsChanged();
  });
  // atof gives 0 for text that is no number, which the clamp turns into the minimum height.
  if (const auto stored = shelf_settings().read("clipboardShelfHeight"))
    height_ = clamp_shelf_height(std::atof(stored->c_str()));
  view_ = new QQuickView;
  native_island::keep_engine_offline(*view_->engine());
  view_->engine()->addImageProvider(QStringLiteral("clip"), new ClipImageProvider);
  view_->setTitle(QStringLiteral("Zarp Clipboard"));
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  view_->setColor(QColor(30, 31, 34));
  // KWin's blur behind the shelf where it is offered; else the plain surface.
  request_blur_behind(*view_);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  // Must come before setSource, which loads the QML at once and evaluates the bindings that use
  // "shelf". The image provider is registered earlier for the same reason.
  view_->rootContext()->setContextProperty(QStringLiteral("shelf"), this);
  view_->setSource(QUrl(QStringLiteral("qrc:/clipboard/ClipShelf.qml")));
  previewer_ = std::make_unique<ClipPreviewer>(*this);
  // A second provider rather than the first one shared, because a QML engine takes ownership of
  // the provider it is given.
  previewer_->window()->engine()->addImageProvider(QStringLiteral("clip"), new ClipImageProvider);
  connect(&controller_, &ClipboardController::entriesChanged, this, &ShelfView::reload);
  connect(&controller_, &ClipboardController::copyTooLarge, this, [this] {
    set_notice(english() ? QStringLiteral("A copy was too large to keep (over 20 MB)")
                         : QStringLiteral("有一次复制的内容太大（超过 20 MB），没有保存"),
               {}, {});
  });
  // Losing the keyboard to another program's window closes the shelf; its
  // own preview and menus keep it open.
  connect(view_, &QWindow::activeChanged, this, [this] {
    if (view_->isActive()) return;
    // Focus that passes from the shelf to its preview or a menu also makes the window inactive for
    // a moment. The state is therefore judged 150 ms later, when the new focus has settled.
    QTimer::singleShot(150, this, [this] {
      if (!view_->isVisible() || view_->isActive() || menu_open_ || dragging_ || previewer_->window()->isActive())
        return;
      if (QGuiApplication::focusWindow() != nullptr) return;  // one of ours has it
      hide();
    });
  });
  reload();
  if (native_island::X11HotKey::available()) {
    hot_key_ = std::make_unique<native_island::X11HotKey>([this](int id) {
      if (id == kShelfHotKey) toggle();
    });
    // Another program holding the keys leaves the shelf reachable from the island.
    if (!hot_key_->grab(kShelfHotKey, kKeyV, kControlCommand))
      set_notice(english() ? QStringLiteral("Couldn't register Ctrl+Super+V (another app may be using it)")
                           : QStringLiteral("Ctrl+Super+V 注册失败（可能被其他应用占用）"),
                 {}, {});
  }
}

// The hot key goes first so that it can no longer toggle a shelf being taken down. The previewer,
// which was built on this object, goes before the window.
ShelfView::~ShelfView() {
  hot_key_.reset();
  previewer_.reset();
  delete view_;
}

QQuickView* ShelfView::previewWindow() const { return previewer_->window(); }

void ShelfView::reload() {
  model_.set_pinboards(controller_.store().pinboards());
  model_.set_entries(controller_.store().entries());
  // The thumbnails of the newest entries, so the first cards draw at once.
  int asked = 0;
  for (const ClipEntry& e : controller_.store().entries()) {
    // Counts entries looked at, not thumbnails requested: beyond the first 16, none is prepared
    // here even if all of those were already cached.
    if (asked++ >= 16) break;
    if (!ClipImages::shared().cached(e.id).isNull() || !thumbnail_source(e, controller_.store())) continue;
    QPointer<ShelfView> self(this);
    ClipImages::shared().thumbnail(e, controller_.store(), [self](QImage image) {
      if (!self || image.isNull()) return;
      // Pictures that arrive together redraw the strip once.
      if (!self->pictures_arrived_)
        QTimer::singleShot(60, self.data(), [self] {
          if (self) self->notify();
        });
      // Set after the test above, so of several pictures arriving within 60 ms only the first
      // starts a timer. notify clears the flag again.
      self->pictures_arrived_ = true;
    });
  }
  notify();
}

// cardsChanged, which has the whole card list read again, is sent only when the cards differ from
// those last drawn or a picture has arrived. changed is sent on each call, for selection, notice
// and modes. Methods that alter such state must end here, or the QML keeps showing the old values.
void ShelfView::notify() {
  if (pictures_arrived_ || drawn_ != model_.cards()) {
    pictures_arrived_ = false;
    drawn_ = model_.cards();
    emit cardsChanged();
    // The cards moved: an open preview follows the current card to its new place.
    if (previewing_)
      QTimer::singleShot(0, this, [self = QPointer<ShelfView>(this)] {
        if (self) self->updatePreview();
      });
  }
  emit changed();
}

QStringList ShelfView::picked() const {
  QStringList out;
  for (const std::string& id : model_.picked()) out << text(id);
  return out;
}

// Replaces any earlier notice together with its action; empty arguments take the notice away.
void ShelfView::set_notice(const QString& text, const QString& action, std::function<void()> run) {
  notice_ = text;
  notice_action_ = action;
  notice_run_ = std::move(run);
  notify();
}

// Builds the list anew on each read. Values such as age, app and preview come from a card's first
// entry, also when the card groups several images; count and thumbs show the rest.
QVariantList ShelfView::cards() const {
  QVariantList out;
  const double now = now_seconds();
  ClipImages& images = ClipImages::shared();
  int index = 0;
  for (const ClipCard& card : model_.cards()) {
    const ClipEntry& first = card.entries.front();
    QVariantMap item;
    item["id"] = text(first.id);
    item["kind"] = QString::fromLatin1(kind_name(first.kind));
    item["title"] = text(card_title(card.entries, english()));
    item["age"] = text(age_text(first.time, now, english()));
    item["app"] = text(first.app);
    item["preview"] = text(first.preview);
    item["mono"] = first.mono;
    item["count"] = static_cast<int>(card.entries.size());
    item["pinned"] = first.pinned();
    item["index"] = index++;
    const auto media = media_kind(first);
    item["media"] = media ? (*media == ClipMedia::video ? "video" : "image") : "";
    // A single image counts, a group of images does not. A file entry counts when it names exactly
    // one file with a known picture or video extension.
    const bool media_card = (card.entries.size() == 1 && first.kind == ClipKind::image) || media.has_value();
    item["mediaCard"] = media_card;
    const auto editable = card.entries.size() == 1 ? editable_media(first) : std::nullopt;
    item["editable"] = editable ? (*editable == ClipMedia::video ? "video" : "image") : "";
    const QImage icon = const_cast<ClipImages&>(images).icon(first.bundle);
    item["icon"] = icon.isNull() ? QString() : QStringLiteral("image://clip/icon/") + text(first.bundle);
    item["tint"] = const_cast<ClipImages&>(images).tint(first.bundle);
    const auto colour = clip_color(first.preview);
    item["color"] = colour ? *colour : QColor(Qt::gray);
    item["host"] = first.kind == ClipKind::link ? QUrl(text(first.preview).trimmed()).host() : QString();
    QString file_icon;
    // Only files that are not media get this icon, and only by their first URL: an entry of three
    // documents shows the icon of the first.
    if (first.kind == ClipKind::file && !media && !first.urls.empty()) {
      const QUrl url(text(first.urls.front()));
      if (url.isValid() && url.isLocalFile()) {
        const std::string key = const_cast<ClipImages&>(images).file_icon(url.toLocalFile().toStdString());
        if (!key.empty()) file_icon = QStringLiteral("image://clip/file/") + text(key);
      }
    }
    item["fileIcon"] = file_icon;
    QStringList thumbs;
    // At most four pictures per card. One that is not cached yet keeps its place as an empty
    // string, so positions still match the entries.
    for (std::size_t i = 0; i < card.entries.size() && i < 4; ++i) {
      const ClipEntry& e = card.entries[i];
      // The cache's generation in the address makes the view ask again once a picture is made.
      thumbs << (images.cached(e.id).isNull() ? QString() : QStringLiteral("image://clip/thumb/") + text(e.id) + "?1");
    }
    item["thumbs"] = thumbs;
    const auto length = images.duration(first.id);
    // An unknown length leaves the label empty, while a known one that duration_text cannot word
    // shows as "0:00".
    item["duration"] = is_video_kind(first) && length ? text(duration_text(*length).value_or("0:00")) : QString();
    out.push_back(item);
  }
  return out;
}

QVariantList ShelfView::pinboards() const {
  QVariantList out;
  for (const ClipPinboard& b : model_.pinboards()) {
    const auto colour = clip_color(b.color);
    out.push_back(
        QVariantMap{{"id", text(b.id)}, {"name", text(b.name)}, {"color", colour ? *colour : QColor(Qt::gray)}});
  }
  return out;
}

void ShelfView::show() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Shown during a slide-out: the slide stops and the shelf stays.
  if (!view_->isVisible() || closing_) ++openings_;
  closing_ = false;
  if (slide_) slide_->stop();
  // Each opening starts without a search and at the first card: moving back by the number of cards
  // is clamped to position 0 and also drops the picks. The pinboard chosen earlier stays.
  model_.set_query("");
  searching_ = false;
  model_.move(-static_cast<long long>(model_.cards().size()));
  reload();
  // The whole screen (over any panel), 8 px in from its sides and bottom.
  const QRect area = screen->geometry();
  const int h = static_cast<int>(height_);
  // QRect's bottom is the last pixel row, hence the + 1. On a screen 1080 high at y 0, a shelf of
  // 300 gets 1079 + 1 - 300 - 8 = 772 and so ends 8 px above the edge.
  const int target = area.bottom() + 1 - h - 8;
  shelf_top_ = target;
  // A hidden window starts just below the screen, at 1084 in that example. One caught during its
  // slide-out keeps its present y and turns round from there without a jump.
  view_->setGeometry(area.x() + 8, view_->isVisible() ? view_->y() : area.bottom() + 5, area.width() - 16, h);
  view_->show();
  view_->raise();
  view_->requestActivate();
  slide_to(target, 150, QPointF(0.2, 0.8), QPointF(0.2, 1))->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only prepares the slide; the caller starts it, which lets hide connect to finished before that.
// It begins at the window's present y, so a slide that replaces a stopped one continues from the
// same place.
QPropertyAnimation* ShelfView::slide_to(int y, int milliseconds, QPointF first, QPointF second) {
  auto* slide = new QPropertyAnimation(view_, "y", view_);
  slide->setDuration(milliseconds);
  slide->setStartValue(view_->y());
  slide->setEndValue(y);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(first, second, QPointF(1, 1));
  slide->setEasingCurve(curve);
  slide_ = slide;
  return slide;
}

void ShelfView::hide() {
  if (!view_->isVisible() || closing_) return;
  hidePreview();
  // From here on the shelf counts as closed for show, toggle and a second hide, although isVisible
  // stays true until the slide has ended.
  closing_ = true;
  notify();
  if (slide_) slide_->stop();
  // 0.2 s down to 4 px below the screen's bottom edge; out of the way then,
  // unless the shelf was shown again meanwhile.
  QScreen* screen = view_->screen() != nullptr ? view_->screen() : QGuiApplication::screenAt(QCursor::pos());
  const int below = screen != nullptr ? screen->geometry().bottom() + 1 + 4 : view_->y() + view_->height() + 4;
  QPropertyAnimation* slide = slide_to(below, 200, QPointF(0.42, 0), QPointF(0.58, 1));
  connect(slide, &QPropertyAnimation::finished, this, [this] {
    // show and hide_now clear closing_, so a slide that ends after either of them must not hide
    // the window.
    if (!closing_) return;
    closing_ = false;
    view_->hide();
    notify();
  });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Hides without the slide. paste needs this: it sends the keys 150 ms later, and the 200 ms
// slide-out would still be on screen then.
void ShelfView::hide_now() {
  hidePreview();
  closing_ = false;
  if (slide_) slide_->stop();
  view_->hide();
  notify();
}

// A shelf that is sliding out is brought back instead of being hidden a second time.
void ShelfView::toggle() { !view_->isVisible() || closing_ ? show() : hide(); }

// With both keys held, Ctrl wins over Shift. An index outside the list leaves the model as it is,
// since pick checks the range.
void ShelfView::click(int index, int modifiers) {
  const Pick mode = (modifiers & Qt::ControlModifier) ? Pick::toggle
                    : (modifiers & Qt::ShiftModifier) ? Pick::range
                                                      : Pick::single;
  model_.pick(index, mode);
  notify();
  updatePreview();
}

void ShelfView::doubleClick(int index) { pasteIndex(index, false); }

// Drags only the first entry of the card, even from a group. Nothing starts while another drag is
// pending or when the entry has nothing to offer.
void ShelfView::dragCard(int index, const QRectF& frame, const QPointF& grip) {
  if (index < 0 || static_cast<std::size_t>(index) >= model_.cards().size() || dragging_) return;
  std::vector<DragOffer> offers =
      drag_offers(model_.cards()[static_cast<std::size_t>(index)].entries.front(), controller_.store());
  if (offers.empty()) return;
  // Set before the timer fires, so a second press in between starts no other drag and the loss of
  // focus to the drop target does not close the shelf.
  dragging_ = true;
  // Run once the press handler has returned: the drag has its own event loop.
  QTimer::singleShot(0, this, [this, offers = std::move(offers), frame, grip]() mutable {
    auto* drag = new QDrag(view_);
    drag->setMimeData(new ClipDragData(std::move(offers)));
    const qreal ratio = view_->devicePixelRatio();
    const QImage shot = view_->grabWindow();
    // The frame is in logical units and the grabbed picture in device pixels: at a ratio of 2, a
    // card at (100, 50) sized 200 by 200 is cut out at (200, 100) sized 400 by 400.
    const QRect pixels(qRound(frame.x() * ratio), qRound(frame.y() * ratio), qRound(frame.width() * ratio),
                       qRound(frame.height() * ratio));
    QImage picture = shot.copy(pixels.intersected(shot.rect()));
    if (!picture.isNull()) {
      // The card under the pointer, a little faded, held where it was
      // gripped; cut to the card's round corners so the strip and the
      // selection ring around it stay behind.
      QImage faded(picture.size(), QImage::Format_ARGB32_Premultiplied);
      faded.fill(Qt::transparent);
      QPainter painter(&faded);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath corners;
      corners.addRoundedRect(QRectF(faded.rect()), kDragCorner * ratio, kDragCorner * ratio);
      painter.setClipPath(corners);
      painter.setOpacity(0.8);
      painter.drawImage(0, 0, picture);
      painter.end();
      // Marks the pixels as high resolution, so the drag picture appears at the card's own size
      // and the grip, which is in logical units, still points at the right spot.
      faded.setDevicePixelRatio(ratio);
      drag->setPixmap(QPixmap::fromImage(faded));
      drag->setHotSpot(grip.toPoint());
    }
    // The history keeps what is dragged out: a copy, never a move.
    // Qt keeps the drag (and so its data) until the drop target has read
    // it, after exec returns, and deletes it then.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    dragging_ = false;
    ++drags_done_;
  });
}

void ShelfView::move(int delta) {
  model_.move(delta);
  notify();
  updatePreview();
}

// All entries of a card, as removing and pinning need them. Paste and copy use target_ids instead,
// which gives one id per card.
std::vector<std::string> ShelfView::card_ids(const ClipCard& card) const {
  std::vector<std::string> ids;
  for (const ClipEntry& e : card.entries) ids.push_back(e.id);
  return ids;
}

std::vector<std::string> ShelfView::target_ids() const {
  // Each card gives its first entry: a card of grouped images pastes one.
  std::vector<std::string> ids;
  for (const ClipCard* card : model_.targets()) ids.push_back(card->id());
  return ids;
}

// Picks the card on its own first, so cards picked earlier are not pasted along with it.
void ShelfView::pasteIndex(int index, bool plain_only) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return;
  model_.pick(index, Pick::single);
  paste(plain_only);
}

// Pasting takes two steps: copy_many writes the clipboard, and once that has succeeded and the
// shelf is gone, paste_many sends the keys. Both get the ids taken here, so a selection changed
// meanwhile does not alter what is pasted.
void ShelfView::paste(bool plain_only) {
  const auto ids = target_ids();
  if (ids.empty()) return;
  // Written while the shelf is still up: a write that fails keeps it open
  // and says so, as does a display without synthetic keys.
  QPointer<ShelfView> self(this);
  controller_.copy_many(ids, plain_only, [self, ids, plain_only, opening = openings_](bool copied) {
    // The answer counts only for the opening that asked. If the shelf has been hidden or opened
    // anew since, no keys are sent and no notice is shown.
    if (!self || self->openings_ != opening || !self->view_->isVisible()) return;
    if (!copied) return self->say_copy_failed();
    if (!synthetic_paste_available()) {
      self->set_notice(
          self->english()
              ? QStringLiteral("Copied. Paste it with Ctrl+V: this X server takes no synthetic keys (XTest)")
              : QStringLiteral("已复制。请按 Ctrl+V 粘贴：这个 X 服务器不接受模拟按键（XTest）"),
          {}, {});
      return;
    }
    self->hide_now();
    // The window that was in front takes the keyboard back before the keys
    // come; its paste keys are known only then (a terminal's differ).
    QTimer::singleShot(150, self, [self, ids, plain_only] {
      if (self) self->controller_.paste_many(ids, plain_only);
    });
  });
}

void ShelfView::say_copy_failed() {
  set_notice(english() ? QStringLiteral("This item could not be copied: its data is gone")
                       : QStringLiteral("无法拷贝这一项：它的内容已不在"),
             {}, {});
}

void ShelfView::copy() { copy_entries(target_ids()); }

// Works like the first half of paste. As no keys follow, the shelf may leave with its slide.
void ShelfView::copy_entries(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  QPointer<ShelfView> self(this);
  controller_.copy_many(ids, false, [self, opening = openings_](bool copied) {
    if (!self || self->openings_ != opening || !self->view_->isVisible()) return;
    if (!copied) return self->say_copy_failed();
    self->hide();
  });
}

// A single video file goes to the capture's video window when that hook is set. Other cards are
// opened by the controller under the title the card shows.
void ShelfView::open() {
  const ClipCard* card = model_.current();
  if (card == nullptr) return;
  const ClipEntry& first = card->entries.front();
  if (first.kind == ClipKind::file && card->entries.size() == 1 && is_video_kind(first) && hooks_.open_video) {
    hide();
    hooks_.open_video(QUrl(text(first.urls.front())).toLocalFile().toStdString());
    return;
  }
  QPointer<ShelfView> self(this);
  // The shelf closes only after a successful open, and not when it has been opened again while the
  // answer was on its way.
  controller_.open(card->id(), card_title(card->entries, english()), [self, opening = openings_](bool opened) {
    if (self && opened && self->openings_ == opening) self->hide();
  });
}

void ShelfView::remove_cards(const std::vector<const ClipCard*>& cards) {
  // The ids first: closing the preview may drop an empty new text item and
  // rebuild the cards, which leaves the pointers dangling.
  std::vector<std::string> ids;
  bool previewed = false;
  for (const ClipCard* card : cards) {
    if (previewing_ && previewer_->shown() && *previewer_->shown() == card->id()) previewed = true;
    for (const std::string& id : card_ids(*card)) ids.push_back(id);
  }
  if (previewed) hidePreview();
  // The list holds the entries of whole cards, so removing a grouped card removes all its images,
  // not just the one in front.
  for (const std::string& id : ids) controller_.store().remove(id);
  reload();
}

void ShelfView::remove() { remove_cards(model_.targets()); }

// Works on all entries of the target cards, so a group is pinned as a whole. An empty board name
// means unpinning from the board now shown; with the full history shown there is no such board and
// nothing is unpinned.
void ShelfView::pinTo(const QString& board) {
  std::vector<std::string> ids;
  for (const ClipCard* card : model_.targets())
    for (const std::string& id : card_ids(*card)) ids.push_back(id);
  for (const std::string& id : ids) {
    if (board.isEmpty()) {
      if (model_.board()) controller_.store().unpin(id, *model_.board());
    } else {
      controller_.store().pin(id, board.toStdString());
    }
  }
  reload();
}

// Pins the current targets to the new board at once and leaves the shown board as it is, whereas
// commitPinboard pins the remembered ids and switches to the new board.
void ShelfView::newPinboard(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  const ClipPinboard board = controller_.store().add_pinboard(trimmed.toStdString());
  pinTo(QString::fromStdString(board.id));
}

void ShelfView::setEditingName(const QString& name) {
  if (name == editing_name_) return;
  editing_name_ = name;
  notify();
}

// editing_ holds either the word "new" or the id of the board being renamed; empty means that no
// board is being named. handleKey and commitPinboard depend on this.
void ShelfView::startNewPinboard() {
  editing_name_.clear();
  editing_ = QStringLiteral("new");
  // Counted up rather than set, so a second request for focus still shows as a change.
  ++focus_search_;
  notify();
}

// A blank name changes no board but still ends the naming. For a new board, the ids that cardMenu
// left in pending_pin_ are pinned to it; for a rename that list plays no part. The list is emptied
// either way, so it cannot leak into a later naming.
void ShelfView::commitPinboard() {
  const QString name = editing_name_.trimmed();
  if (!name.isEmpty() && !editing_.isEmpty()) {
    if (editing_ == "new") {
      const ClipPinboard board = controller_.store().add_pinboard(name.toStdString());
      for (const std::string& id : pending_pin_) controller_.store().pin(id, board.id);
      model_.set_board(board.id);
    } else {
      controller_.store().rename_pinboard(editing_.toStdString(), name.toStdString());
    }
  }
  editing_.clear();
  pending_pin_.clear();
  reload();
}

// Ends both kinds of naming, of a board and of a card, since Escape leads here from either.
void ShelfView::cancelNaming() {
  editing_.clear();
  renaming_.clear();
  pending_pin_.clear();
  notify();
}

void ShelfView::selectBoard(const QString& board) {
  model_.set_board(board.isEmpty() ? std::nullopt : std::optional<std::string>(board.toStdString()));
  notify();
}

// Steps through a ring that starts with the full history, followed by the boards. The double
// modulo keeps the index positive: with two boards there are 3 places, and a step of -1 from 0
// gives (-1 + 3) % 3 = 2, the last board.
void ShelfView::switchPinboard(int delta) {
  std::vector<std::optional<std::string>> order{std::nullopt};
  for (const ClipPinboard& b : model_.pinboards()) order.emplace_back(b.id);
  long long at = 0;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == model_.board()) at = static_cast<long long>(i);
  const long long n = static_cast<long long>(order.size());
  model_.set_board(order[static_cast<std::size_t>(((at + delta) % n + n) % n)]);
  notify();
}

void ShelfView::setQuery(const QString& query) {
  model_.set_query(query.toStdString());
  notify();
}

void ShelfView::startSearch() {
  searching_ = true;
  ++focus_search_;
  notify();
}

// Goes back to the unfiltered cards. When there was a search text, the model also returns to the
// first card and forgets the picks.
void ShelfView::endSearch() {
  model_.set_query("");
  searching_ = false;
  notify();
}

void ShelfView::rename(const QString& id, const QString& title) {
  controller_.store().set_title(id.toStdString(), title.toStdString());
  reload();
}

void ShelfView::startRename(int index) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return;
  const ClipCard& card = model_.cards()[static_cast<std::size_t>(index)];
  // A title belongs to one entry, and card_title ignores titles on a group, so grouped images
  // cannot be renamed.
  if (card.entries.size() != 1) return;
  editing_name_ = text(card.entries.front().title.value_or(""));
  renaming_ = text(card.id());
  ++focus_search_;
  notify();
}

// Without a rename in progress this only reloads. card_title treats an empty title as none and
// then shows the name of the entry's kind.
void ShelfView::commitRename() {
  if (!renaming_.isEmpty()) controller_.store().set_title(renaming_.toStdString(), editing_name_.toStdString());
  renaming_.clear();
  reload();
}

// The end of a timed pause as local clock time, such as "15:05" for 15 minutes begun at 14:50. A
// pause without an end gives none.
std::optional<std::string> ShelfView::until_text() const {
  if (!paused_until_) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*paused_until_ * 1000))
      .toString(QStringLiteral("HH:mm"))
      .toStdString();
}

// Zero or fewer minutes means a pause without an end. For a timed one, paused_until_ must be set
// before until_text is dereferenced below, since that gives none without it.
void ShelfView::pauseRecording(int minutes) {
  if (minutes > 0) {
    paused_until_ = now_seconds() + minutes * 60.0;
    controller_.pause(paused_until_);
    const QString time = text(*until_text());
    set_notice(english() ? QStringLiteral("Paused until ") + time
                         : QStringLiteral("已暂停记录，到 ") + time + QStringLiteral(" 恢复"),
               english() ? QStringLiteral("Resume") : QStringLiteral("恢复"), [this] { resumeRecording(); });
  } else {
    paused_until_.reset();
    controller_.pause(std::nullopt);
    set_notice(english() ? QStringLiteral("Recording paused") : QStringLiteral("已暂停记录"),
               english() ? QStringLiteral("Resume") : QStringLiteral("恢复"), [this] { resumeRecording(); });
  }
}

void ShelfView::resumeRecording() {
  controller_.resume();
  paused_until_.reset();
  // Only the pause's own notice goes; a notice of another kind stays.
  if (notice_action_ == "Resume" || notice_action_ == QStringLiteral("恢复")) set_notice({}, {}, {});
  notify();
}

void ShelfView::runNoticeAction() {
  if (notice_run_) notice_run_();
}

void ShelfView::clearHistory() {
  controller_.store().clear_all();
  reload();
}

void ShelfView::setHeight(double height) {
  const double clamped = clamp_shelf_height(height);
  if (clamped == height_) return;
  height_ = clamped;
  // The bottom edge stays; the preview closes.
  const int bottom = view_->geometry().bottom();
  // QRect's bottom lies one above y plus height, hence the + 1: a shelf at y 772 with height 300
  // has bottom 1071, and at height 360 it moves to 1072 - 360 = 712.
  view_->setGeometry(view_->x(), bottom + 1 - static_cast<int>(height_), view_->width(), static_cast<int>(height_));
  shelf_top_ = view_->y();
  hidePreview();
  notify();
}

// setHeight changes only the running shelf. The height is kept for the next start only when this
// is called.
void ShelfView::storeHeight() { shelf_settings().write("clipboardShelfHeight", std::to_string(height_)); }

void ShelfView::captureFromShelf(int kind) {
  if (!hooks_.capture) return;
  // The 250 ms wait below has to stay longer than the 200 ms slide in hide, or the shelf would
  // still be partly visible in the screenshot.
  hide();
  // After the slide out, so the shelf is not in the picture.
  QTimer::singleShot(250, this, [this, kind] { hooks_.capture(static_cast<ClipCaptureKind>(kind)); });
}

// Does nothing for a card that is neither an editable picture nor a video, or when the matching
// hook is not set.
void ShelfView::editMedia(int index) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return;
  const ClipCard& card = model_.cards()[static_cast<std::size_t>(index)];
  const ClipEntry& first = card.entries.front();
  const auto media = editable_media(first);
  if (media == ClipMedia::video && hooks_.open_video) {
    hide();
    hooks_.open_video(QUrl(text(first.urls.front())).toLocalFile().toStdString());
  } else if (media == ClipMedia::image && hooks_.annotate) {
    // The payload is read on the store's writer and the picture decoded on
    // a worker: a large one holds neither the shelf nor the rest of the
    // program. The editor opens when it is in, even for an entry removed
    // meanwhile (the picture was asked for); a shelf opened again since is
    // left as it is.
    std::optional<std::filesystem::path> named;
    if (first.kind == ClipKind::file) named = QUrl(text(first.urls.front())).toLocalFile().toStdString();
    QPointer<ShelfView> self(this);
    // One entry is asked for, so its representations are the front element of the answer.
    controller_.store().read_payloads({first}, [self, named, opening = openings_](auto payloads) {
      QThreadPool::globalInstance()->start([self, named, opening, reps = std::move(payloads.front())] {
        QImage image;
        // PNG is preferred whichever order the representations come in: it is decoded whenever it
        // is met, while TIFF is tried only as long as there is no picture.
        for (const Representation& rep : reps)
          if (rep.first == kPngType || (image.isNull() && rep.first == kTiffType))
            image.loadFromData(reinterpret_cast<const uchar*>(rep.second.data()), static_cast<int>(rep.second.size()));
        // An image file may have no picture data among its payloads, so the file it names is read
        // instead. If that fails as well, the editor does not open.
        if (image.isNull() && named) image = read_regular_image(*named);
        if (image.isNull()) return;
        // Brings the result back to the main thread. The receiver is the application object
        // because the shelf may be gone by now; its QPointer is tested only there, on the thread
        // the shelf belongs to.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, opening, image] {
              if (!self || !self->hooks_.annotate) return;
              if (self->openings_ == opening) self->hide();
              self->hooks_.annotate(image);
            },
            Qt::QueuedConnection);
      });
    });
  }
}

// The preview opens as an editor because updatePreview compares editing_text_ with the id of the
// current card.
void ShelfView::editInPreview(int index) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return;
  model_.pick(index, Pick::single);
  editing_text_ = model_.current()->id();
  previewing_ = true;
  notify();
  updatePreview();
}

// Starts with an empty text entry in the store and opens it for editing. The board and the search
// are cleared first, since either could filter the new entry out. draft_ remembers its id, so
// hidePreview can take it away again if nothing is typed.
void ShelfView::newTextItem() {
  model_.set_board(std::nullopt);
  model_.set_query("");
  searching_ = false;
  ClipCapture capture;
  capture.reps = {{kPlainType, ""}};
  capture.string = "";
  controller_.store().add(capture, english() ? "Clipboard" : "剪贴板", ZARP_APP_IDENTIFIER, now_seconds());
  reload();
  if (model_.cards().empty()) return;
  // Takes the first card to be the new entry, which relies on the store listing the newest entry
  // first.
  draft_ = model_.cards().front().id();
  editInPreview(0);
}

// A new item left blank skips the save, and hidePreview then removes it. Otherwise draft_ is
// cleared before the save, so hidePreview does not treat the item as abandoned. An older entry is
// saved even when its text was emptied.
void ShelfView::saveEdit(const std::string& id, const std::string& draft) {
  if (!(draft_ == id && QString::fromStdString(draft).trimmed().isEmpty())) {
    if (draft_ == id) draft_.reset();
    controller_.store().edit_text(id, draft);
    editing_text_.reset();
    reload();
  }
  hidePreview();
  // Needed after a save because editing_text_ is already cleared by then, so hidePreview no longer
  // sees an edit and does not give the shelf the keyboard back.
  view_->requestActivate();
}

void ShelfView::showPreview(int index) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return;
  model_.pick(index, Pick::single);
  previewing_ = true;
  notify();
  updatePreview();
}

// Places the preview over the current card, or does nothing while none is wanted. Called after
// each change of selection, so an open preview follows it. Only the card whose id is in
// editing_text_ opens as an editor.
void ShelfView::updatePreview() {
  const ClipCard* card = model_.current();
  if (!previewing_ || !view_->isVisible() || card == nullptr) return;
  QVariant answer;
  // Asks the QML for the card's place inside the window. An empty frame means there is no place to
  // show it at, and the preview is left as it was.
  QMetaObject::invokeMethod(view_->rootObject(), "cardFrame", Q_RETURN_ARG(QVariant, answer),
                            Q_ARG(QVariant, static_cast<int>(model_.selection())));
  const QRectF frame = answer.toRectF();
  if (frame.isEmpty()) return;
  QScreen* screen = view_->screen() != nullptr ? view_->screen() : QGuiApplication::primaryScreen();
  // Where the shelf ends its slide: a preview asked for during it goes
  // where the card will be.
  const QPointF origin(view_->x(), shelf_top_);
  previewer_->show(card->entries.front(), editing_text_ == card->id(), origin.x() + frame.center().x(),
                   origin.y() + frame.top(), screen->availableGeometry());
}

void ShelfView::hidePreview() {
  // Leaving a new text item without typing drops it again.
  if (draft_) {
    // Copied and cleared before the store is touched: removal and reload may lead back into this
    // object, and a draft still set would be handled twice.
    const std::string id = *draft_;
    draft_.reset();
    for (const ClipEntry& e : controller_.store().entries())
      if (e.id == id && QString::fromStdString(e.preview).trimmed().isEmpty()) {
        controller_.store().remove(id);
        reload();
        // The loop has to end here, because the entries it walks through have just been changed.
        break;
      }
  }
  // Read before the state is cleared. Only an editor takes the keyboard away from the shelf in a
  // way that must be undone below.
  const bool was_editing = editing_text_.has_value();
  previewing_ = false;
  editing_text_.reset();
  previewer_->hide();
  if (was_editing && view_->isVisible()) view_->requestActivate();
  notify();
}

// Returns 0 when the key is not used here, 1 when it has been dealt with, and 2 when it has just
// started a search and should also land in the search text. The order of the checks is the order
// of precedence: naming first, then keys shared by all modifiers, then plain Ctrl, arrows and
// typing.
int ShelfView::handleKey(int key, int modifiers, const QString& typed) {
  const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
  const bool alt = modifiers & Qt::AltModifier, super = modifiers & Qt::MetaModifier;
  // While a name is typed, only Enter and Escape are taken. The rest returns 0, so that Delete,
  // for example, edits the name and does not remove a card.
  if (!renaming_.isEmpty()) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return commitRename(), 1;
    if (key == Qt::Key_Escape) return cancelNaming(), 1;
    return 0;
  }
  if (!editing_.isEmpty()) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return commitPinboard(), 1;
    if (key == Qt::Key_Escape) return cancelNaming(), 1;
    return 0;
  }
  // The typing rule: a printable key starts the search and lands in it.
  auto typing = [&]() -> int {
    // Once the search is open, keys return 0 here. Ctrl and Super combinations never start one,
    // but Shift does not prevent it, so capitals work.
    if (searching_ || ctrl || super) return 0;
    if (typed.isEmpty() || has_control_characters(typed)) return 0;
    startSearch();
    return 2;
  };
  const ClipCard* current = model_.current();
  const int cards = static_cast<int>(model_.cards().size());
  // Keys every modifier set shares.
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: paste(shift); return 1;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      // During a search these keys edit the search text and must not remove cards.
      if (searching_) return 0;
      const auto targets = model_.targets();
      remove_cards(targets);
      return 1;
    }
    case Qt::Key_Escape:
      // Each press undoes one layer: the preview, then the search, then the picks, and last the
      // shelf itself. move(0) drops the picks and keeps the current card.
      if (previewing_) {
        hidePreview();
      } else if (searching_) {
        endSearch();
      } else if (!model_.picked().empty()) {
        model_.move(0);
        notify();
      } else {
        hide();
      }
      return 1;
    case Qt::Key_Space:
      // Space is the preview key only outside a search and without modifiers. Shift+Space falls to
      // the typing rule and may start a search, while Ctrl+Space is not used.
      if (searching_ || modifiers != Qt::NoModifier) return typing() == 0 ? 0 : 2;
      if (previewing_) {
        hidePreview();
      } else if (current != nullptr) {
        previewing_ = true;
        updatePreview();
        notify();
      }
      return 1;
    default: break;
  }
  // Ctrl alone only, so combinations with Shift, Alt or Super do not trigger these commands.
  if (ctrl && !shift && !alt && !super) {
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
      const int n = key - Qt::Key_0;
      // Ctrl+3 pastes the card at index 2. With fewer cards than the digit asks for, the key is
      // still consumed and nothing happens.
      if (cards >= n) pasteIndex(n - 1, false);
      return 1;
    }
    switch (key) {
      case Qt::Key_A:
        if (searching_) return 0;
        model_.select_all();
        notify();
        return 1;
      case Qt::Key_F: startSearch(); return 1;
      case Qt::Key_C:
        if (searching_) return 0;
        copy();
        return 1;
      case Qt::Key_E:
        if (current == nullptr) return 0;
        // Text and links are edited in the preview, a single picture or video in the capture's
        // editors. A group of images has no editor, so the key is returned as unused.
        if (current->entries.front().kind == ClipKind::text || current->entries.front().kind == ClipKind::link) {
          editInPreview(static_cast<int>(model_.selection()));
          return 1;
        }
        if (current->entries.size() == 1 && editable_media(current->entries.front())) {
          editMedia(static_cast<int>(model_.selection()));
          return 1;
        }
        return 0;
      case Qt::Key_R:
        if (current == nullptr || current->entries.size() != 1) return 0;
        startRename(static_cast<int>(model_.selection()));
        return 1;
      case Qt::Key_O:
        if (current == nullptr) return 0;
        open();
        return 1;
      case Qt::Key_N: newTextItem(); return 1;
      case Qt::Key_Left: switchPinboard(-1); return 1;
      case Qt::Key_Right: switchPinboard(1); return 1;
      default: return 0;
    }
  }
  // Plain Ctrl with an arrow was handled above as a change of pinboard. Shift alone extends the
  // range; other combinations move. This also works during a search, where the arrows walk through
  // the hits.
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const int delta = key == Qt::Key_Left ? -1 : 1;
    if (shift && !ctrl && !alt && !super) {
      model_.extend(delta);
    } else {
      model_.move(delta);
    }
    notify();
    updatePreview();
    return 1;
  }
  return typing();
}

// Takes a function rather than a finished menu, so the menu is built when it opens, from the state
// of that moment. menu_open_ is set right away so that the loss of focus does not close the shelf;
// a null menu only resets it.
void ShelfView::pop_up(std::function<std::unique_ptr<QMenu>()> make) {
  // The menu runs its own loop: it opens after the click's handler returned,
  // so the QML item that asked for it is never destroyed under it.
  menu_open_ = true;
  QTimer::singleShot(0, this, [this, make = std::move(make)] {
    std::unique_ptr<QMenu> menu = make();
    if (menu) menu->exec(QCursor::pos());
    menu_open_ = false;
  });
}

std::unique_ptr<QMenu> ShelfView::cardMenu(int index) {
  if (index < 0 || index >= static_cast<int>(model_.cards().size())) return nullptr;
  // A copy, since the model may rebuild its cards while the menu exists.
  const ClipCard card = model_.cards()[static_cast<std::size_t>(index)];
  auto menu = std::make_unique<QMenu>();
  QPointer<ShelfView> self(this);
  const std::string id = card.id();
  // Each item acts on its own card, found again by id when it runs.
  auto on_card = [self, id](std::function<void(ShelfView&, int)> run) {
    // If the card is gone by the time an item is chosen, nothing runs. An index kept from the time
    // of building could point at another card by then.
    return [self, id, run] {
      if (!self) return;
      const auto& cards = self->model_.cards();
      for (std::size_t i = 0; i < cards.size(); ++i)
        if (cards[i].id() == id) return run(*self, static_cast<int>(i));
    };
  };
  for (const CardMenuItem& item : card_menu(card, model_.board(), model_.pinboards(), english())) {
    if (item.action == CardAction::divider) {
      menu->addSeparator();
      continue;
    }
    if (item.action == CardAction::pin_to) {
      QMenu* sub = menu->addMenu(text(item.title));
      for (const ClipPinboard& b : model_.pinboards())
        QObject::connect(sub->addAction(text(b.name)), &QAction::triggered, menu.get(),
                         on_card([board = text(b.id)](ShelfView& s, int i) {
                           // pinTo works on the targets, so the card is first made the only one.
                           // Copy, open and removal from a board below do the same.
                           s.model_.pick(i, Pick::single);
                           s.pinTo(board);
                         }));
      if (!model_.pinboards().empty()) sub->addSeparator();
      QObject::connect(sub->addAction(english() ? "New Pinboard…" : "新建钉板…"), &QAction::triggered, menu.get(),
                       on_card([](ShelfView& s, int i) {
                         // The ids are stored now, because the board gets its name later.
                         // commitPinboard pins them then, even if the selection has moved on.
                         s.pending_pin_ = s.card_ids(s.model_.cards()[static_cast<std::size_t>(i)]);
                         s.startNewPinboard();
                       }));
      continue;
    }
    QAction* action = menu->addAction(text(item.title));
    if (!item.shortcut.empty()) action->setShortcut(QKeySequence(text(item.shortcut)));
    std::function<void(ShelfView&, int)> run;
    switch (item.action) {
      case CardAction::paste: run = [](ShelfView& s, int i) { s.pasteIndex(i, false); }; break;
      case CardAction::paste_plain: run = [](ShelfView& s, int i) { s.pasteIndex(i, true); }; break;
      case CardAction::copy:
        run = [](ShelfView& s, int i) {
          s.model_.pick(i, Pick::single);
          s.copy();
        };
        break;
      case CardAction::rename: run = [](ShelfView& s, int i) { s.startRename(i); }; break;
      case CardAction::edit: run = [](ShelfView& s, int i) { s.editInPreview(i); }; break;
      case CardAction::annotate:
      case CardAction::trim:
        // Without its hook the item stays visible but cannot be chosen.
        action->setEnabled(item.action == CardAction::trim ? static_cast<bool>(hooks_.open_video)
                                                           : static_cast<bool>(hooks_.annotate));
        run = [](ShelfView& s, int i) { s.editMedia(i); };
        break;
      case CardAction::open:
        run = [](ShelfView& s, int i) {
          s.model_.pick(i, Pick::single);
          s.open();
        };
        break;
      case CardAction::preview: run = [](ShelfView& s, int i) { s.showPreview(i); }; break;
      case CardAction::remove_from_board:
        run = [](ShelfView& s, int i) {
          s.model_.pick(i, Pick::single);
          s.pinTo(QString());
        };
        break;
      case CardAction::show_in_folder:
        run = [](ShelfView& s, int i) {
          const ClipEntry& e = s.model_.cards()[static_cast<std::size_t>(i)].entries.front();
          if (s.hooks_.reveal) s.hooks_.reveal(QUrl(text(e.urls.front())).toLocalFile());
        };
        break;
      case CardAction::remove:
        // Passes just this card, so other picked cards are not removed with it.
        run = [](ShelfView& s, int i) { s.remove_cards({&s.model_.cards()[static_cast<std::size_t>(i)]}); };
        break;
      default: break;
    }
    if (run) QObject::connect(action, &QAction::triggered, menu.get(), on_card(run));
  }
  return menu;
}

// An index outside the list changes no selection, and cardMenu answers it with null, so no menu
// appears.
void ShelfView::openCardMenu(int index) {
  model_.pick(index, Pick::single);  // a right-clicked card becomes the current one
  notify();
  pop_up([this, index] { return cardMenu(index); });
}

std::unique_ptr<QMenu> ShelfView::moreMenu() {
  auto menu = std::make_unique<QMenu>();
  QPointer<ShelfView> self(this);
  auto guarded = [self](std::function<void(ShelfView&)> run) {
    return [self, run] {
      if (self) run(*self);
    };
  };
  QAction* fresh = menu->addAction(english() ? "New Text Item" : "新建文本条目");
  fresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  QObject::connect(fresh, &QAction::triggered, menu.get(), guarded([](ShelfView& s) { s.newTextItem(); }));
  menu->addSeparator();
  // A title from resume_title decides which of the two is offered: one item to resume, or a
  // submenu with lengths of pause.
  if (const auto resume = resume_title(controller_.paused(), until_text(), english())) {
    QObject::connect(menu->addAction(text(*resume)), &QAction::triggered, menu.get(),
                     guarded([](ShelfView& s) { s.resumeRecording(); }));
  } else {
    QMenu* pause = menu->addMenu(english() ? "Pause" : "暂停记录");
    for (const MenuChoice& choice : pause_choices(english()))
      QObject::connect(pause->addAction(text(choice.title)), &QAction::triggered, menu.get(),
                       guarded([minutes = choice.value](ShelfView& s) { s.pauseRecording(minutes); }));
  }
  QMenu* settings = menu->addMenu(english() ? "Settings" : "设置");
  QMenu* keep = settings->addMenu(english() ? "Keep History" : "保留历史");
  const double retention = controller_.store().retention_seconds();
  for (const MenuChoice& choice : retention_choices(english())) {
    QAction* action = keep->addAction(text(choice.title));
    action->setCheckable(true);
    // Exact comparison of doubles works here because whole days give whole seconds: 30 days is 30
    // * 86400 = 2592000.
    action->setChecked(retention == choice.value * 86400.0);
    QObject::connect(action, &QAction::triggered, menu.get(), guarded([days = choice.value](ShelfView& s) {
                       // The new period is given to the store before pruning, so entries that are
                       // now too old go at once. Writing the setting as well keeps the choice for
                       // stored_retention_seconds.
                       s.controller_.store().set_retention_seconds(retention_seconds_for(days));
                       shelf_settings().write("clipboardRetentionDays", std::to_string(days));
                       s.controller_.store().prune(now_seconds());
                       s.reload();
                     }));
  }
  QAction* hidden =
      settings->addAction(english() ? "Hide from Screen Sharing and Screenshots" : "共享屏幕和截图时隐藏面板");
  hidden->setCheckable(true);
  hidden->setChecked(shelf_settings().read("clipboardHiddenFromCapture").value_or("false") == "true");
  // Connected after setChecked above, so building the menu does not itself raise toggled and write
  // the setting. The crosshair item below follows the same order.
  QObject::connect(hidden, &QAction::toggled, menu.get(),
                   [](bool on) { shelf_settings().write("clipboardHiddenFromCapture", on ? "true" : "false"); });
  QAction* crosshair = settings->addAction(english() ? "Show Crosshair When Capturing" : "截图时显示十字准线");
  // Without a getter the box stays unchecked, and without a setter it cannot be changed.
  crosshair->setCheckable(true);
  crosshair->setChecked(hooks_.crosshair && hooks_.crosshair());
  crosshair->setEnabled(static_cast<bool>(hooks_.set_crosshair));
  QObject::connect(crosshair, &QAction::toggled, menu.get(), [self](bool on) {
    if (self && self->hooks_.set_crosshair) self->hooks_.set_crosshair(on);
  });
  QMenu* keys = menu->addMenu(english() ? "Shortcuts" : "快捷键");
  // These rows only display the shortcuts, so they are disabled and have no handler.
  for (const Shortcut& row : shortcut_table(english())) keys->addAction(text(shortcut_line(row)))->setEnabled(false);
  menu->addSeparator();
  QMenu* clear = menu->addMenu(english() ? "Clear History" : "清空历史");
  QObject::connect(clear->addAction(english() ? "Clear (pinned items stay)" : "清空（固定的内容会保留）"),
                   &QAction::triggered, menu.get(), guarded([](ShelfView& s) { s.clearHistory(); }));
  return menu;
}

void ShelfView::openMoreMenu() {
  pop_up([this] { return moreMenu(); });
}

void ShelfView::openPinboardMenu(const QString& id) {
  pop_up([this, id] {
    auto menu = std::make_unique<QMenu>();
    QPointer<ShelfView> self(this);
    QObject::connect(menu->addAction(english() ? "Rename…" : "重命名…"), &QAction::triggered, menu.get(), [self, id] {
      if (!self) return;
      // The present name is put in as the text to edit, and editing_ receives the board's id,
      // which makes commitPinboard rename this board and not add one.
      for (const ClipPinboard& b : self->model_.pinboards())
        if (text(b.id) == id) self->editing_name_ = text(b.name);
      self->editing_ = id;
      ++self->focus_search_;
      self->notify();
    });
    QObject::connect(menu->addAction(english() ? "Delete Pinboard" : "删除钉板"), &QAction::triggered, menu.get(),
                     [self, id] {
                       if (!self) return;
                       self->controller_.store().delete_pinboard(id.toStdString());
                       // A deleted board must not remain the filter, as no entry could match it
                       // any more. The shelf goes back to the full history before it reloads.
                       if (self->model_.board() == id.toStdString()) self->model_.set_board(std::nullopt);
                       self->reload();
                     });
    return menu;
  });
}

}  // namespace zarp::clip
