#include "clipboard/shelf_view.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "controller/hot_key_x11.h"
#include "shared/language.h"
#include "views/offline_engine.h"

namespace zarp::clip {

namespace {

constexpr int kShelfHotKey = 1;
constexpr int kKeyV = 9;                 // the V key's code in the key-code table
constexpr int kControlCommand = 0x1100;  // Control and Command: Ctrl+Super on X11
constexpr int kShelfHeight = 244;

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ShelfView::ShelfView(ClipboardController& controller)
    : controller_(controller), english_(native_island::islandEnglish()) {
  view_ = new QQuickView;
  native_island::keep_engine_offline(*view_->engine());
  view_->setTitle(QStringLiteral("Zarp Clipboard"));
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  view_->setColor(QColor(30, 31, 34));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->rootContext()->setContextProperty(QStringLiteral("shelf"), this);
  view_->setSource(QUrl(QStringLiteral("qrc:/clipboard/ClipShelf.qml")));
  connect(&controller_, &ClipboardController::entriesChanged, this, &ShelfView::reload);
  reload();
  if (native_island::X11HotKey::available()) {
    hot_key_ = std::make_unique<native_island::X11HotKey>([this](int id) {
      if (id == kShelfHotKey) toggle();
    });
    hot_key_->grab(kShelfHotKey, kKeyV, kControlCommand);
  }
}

ShelfView::~ShelfView() {
  hot_key_.reset();
  delete view_;
}

void ShelfView::reload() {
  model_.set_pinboards(controller_.store().pinboards());
  model_.set_entries(controller_.store().entries());
  emit changed();
}

QVariantList ShelfView::cards() const {
  QVariantList out;
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  for (const ClipCard& card : model_.cards()) {
    const ClipEntry& first = card.entries.front();
    QVariantMap item;
    item["id"] = text(first.id);
    item["kind"] = QString::fromLatin1(kind_name(first.kind));
    item["title"] = text(card_title(card.entries, english_));
    item["age"] = text(age_text(first.time, now, english_));
    item["app"] = text(first.app);
    item["preview"] = text(first.preview);
    item["mono"] = first.mono;
    item["count"] = static_cast<int>(card.entries.size());
    item["marked"] = model_.is_marked(card);
    item["pinned"] = first.pinned();
    QStringList images;
    for (const ClipEntry& e : card.entries)
      for (std::size_t i = 0; i < e.types.size(); ++i)
        if (e.types[i] == kPngType)
          images << QUrl::fromLocalFile(QString::fromStdString(controller_.store().item_path(e.id, i).string()))
                        .toString();
    item["images"] = images;
    out.push_back(item);
  }
  return out;
}

QVariantList ShelfView::pinboards() const {
  QVariantList out;
  for (const ClipPinboard& b : model_.pinboards())
    out.push_back(QVariantMap{{"id", text(b.id)}, {"name", text(b.name)}, {"color", text(b.color)}});
  return out;
}

void ShelfView::show() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    view_->setGeometry(area.x(), area.bottom() + 1 - kShelfHeight, area.width(), kShelfHeight);
  }
  model_.set_query("");
  reload();
  // Slides up from below the screen's edge.
  const int target = view_->y();
  view_->setY(target + kShelfHeight);
  view_->show();
  view_->raise();
  view_->requestActivate();
  auto* slide = new QPropertyAnimation(view_, "y", view_);
  slide->setDuration(200);
  slide->setStartValue(target + kShelfHeight);
  slide->setEndValue(target);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShelfView::hide() { view_->hide(); }

void ShelfView::toggle() { view_->isVisible() ? hide() : show(); }

void ShelfView::click(int index, int modifiers) {
  const Pick mode = (modifiers & Qt::ControlModifier) ? Pick::toggle
                    : (modifiers & Qt::ShiftModifier) ? Pick::range
                                                      : Pick::single;
  model_.pick(index, mode);
  emit changed();
}

void ShelfView::move(int delta) {
  model_.move(delta);
  emit changed();
}

std::vector<std::string> ShelfView::target_ids() const {
  std::vector<std::string> ids;
  for (const ClipCard* card : model_.targets())
    for (const ClipEntry& e : card->entries) ids.push_back(e.id);
  return ids;
}

void ShelfView::paste(bool plain_only) {
  const auto ids = target_ids();
  if (ids.empty()) return;
  hide();
  // The window that was in front takes the keyboard back before the keys come.
  QTimer::singleShot(150, this, [this, id = ids.front(), plain_only] {
    if (!controller_.paste(id, plain_only))
      notice_ = english_ ? QStringLiteral("Copied. Allow Accessibility to paste straight into the app")
                         : QStringLiteral("已复制。允许「辅助功能」后可以直接粘贴到原来的应用");
    emit changed();
  });
}

void ShelfView::copy() {
  const auto ids = target_ids();
  if (!ids.empty()) controller_.copy(ids.front(), false);
}

void ShelfView::open() {
  const ClipCard* card = model_.current();
  if (card == nullptr) return;
  if (controller_.open(card->id(), card_title(card->entries, english_))) hide();
}

void ShelfView::remove() {
  for (const std::string& id : target_ids()) controller_.store().remove(id);
  reload();
}

void ShelfView::pinTo(const QString& board) {
  for (const std::string& id : target_ids()) {
    if (board.isEmpty()) {
      if (model_.board()) controller_.store().unpin(id, *model_.board());
    } else {
      controller_.store().pin(id, board.toStdString());
    }
  }
  reload();
}

void ShelfView::newPinboard(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  const ClipPinboard board = controller_.store().add_pinboard(trimmed.toStdString());
  pinTo(QString::fromStdString(board.id));
}

void ShelfView::selectBoard(const QString& board) {
  model_.set_board(board.isEmpty() ? std::nullopt : std::optional<std::string>(board.toStdString()));
  emit changed();
}

void ShelfView::setQuery(const QString& query) {
  model_.set_query(query.toStdString());
  emit changed();
}

void ShelfView::rename(const QString& id, const QString& title) {
  controller_.store().set_title(id.toStdString(), title.toStdString());
  reload();
}

void ShelfView::pauseRecording(int minutes) {
  if (minutes > 0) {
    const QDateTime until = QDateTime::currentDateTime().addSecs(static_cast<qint64>(minutes) * 60);
    controller_.pause(static_cast<double>(until.toMSecsSinceEpoch()) / 1000.0);
    const QString time = until.toString(QStringLiteral("HH:mm"));
    notice_ = english_ ? QStringLiteral("Paused until ") + time
                       : QStringLiteral("已暂停记录，到 ") + time + QStringLiteral(" 恢复");
  } else {
    controller_.pause(std::nullopt);
    notice_ = english_ ? QStringLiteral("Recording paused") : QStringLiteral("已暂停记录");
  }
  notice_action_ = english_ ? QStringLiteral("Resume") : QStringLiteral("恢复");
  emit changed();
}

void ShelfView::resumeRecording() {
  controller_.resume();
  notice_.clear();
  notice_action_.clear();
  emit changed();
}

void ShelfView::clearHistory() {
  controller_.store().clear_all();
  reload();
}

}  // namespace zarp::clip
