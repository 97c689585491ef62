// The shelf at the bottom of the screen: a frameless tool window over the
// controller's history (qml/clipboard) with its header (search, pinboard
// tabs, capture buttons, the "More" menu, a notice), the strip of cards,
// the menus, the keys and the preview beside the selected card.
// Ctrl+Super+V (XGrabKey) shows and hides it; a picked card is pasted into
// the window that was in front. The shelf's commands live here; the model's
// rules are ShelfModel's. Main thread.
#pragma once

#include "shared/language.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

#include "clipboard/clipboard_controller.h"
#include "clipboard/shelf_model.h"

class QQuickView;
class QMenu;
class QPropertyAnimation;

namespace zarp::native_island {
class X11HotKey;
}

namespace zarp::clip {

class ClipPreviewer;

enum class ClipCaptureKind { area, window, fullScreen, record };

// What the shelf asks of the rest of the program. A hook left empty makes
// its control unavailable (drawn dimmed, doing nothing).
struct ShelfHooks {
  std::function<void(ClipCaptureKind)> capture;        // the screen capture's controller
  std::function<void(const QImage&)> annotate;         // its annotation editor
  std::function<void(const std::string&)> open_video;  // its video window (a file path)
  std::function<void(const QString&)> reveal;          // a file selected in the file manager
  std::function<void(const QString&)> open_url;        // a file or address with the user's program
  std::function<bool()> crosshair;                     // the capture's crosshair setting
  std::function<void(bool)> set_crosshair;
};

// How long unpinned entries stay, as the person last chose it in the shelf.
double stored_retention_seconds();

inline constexpr double kShelfMinHeight = 244, kShelfMaxHeight = 404;
double clamp_shelf_height(double height);

class ShelfView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
  Q_PROPERTY(QStringList picked READ picked NOTIFY changed)
  Q_PROPERTY(QVariantList pinboards READ pinboards NOTIFY changed)
  Q_PROPERTY(QString board READ board NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(int selection READ selection NOTIFY changed)
  Q_PROPERTY(bool english READ english NOTIFY languageChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(QString noticeAction READ noticeAction NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  Q_PROPERTY(bool searching READ searching NOTIFY changed)
  Q_PROPERTY(QString editing READ editing NOTIFY changed)
  Q_PROPERTY(QString editingName READ editingName WRITE setEditingName NOTIFY changed)
  Q_PROPERTY(QString renaming READ renaming NOTIFY changed)
  Q_PROPERTY(int focusSearch READ focusSearch NOTIFY changed)
  Q_PROPERTY(double shelfHeight READ shelfHeight NOTIFY changed)
  Q_PROPERTY(bool captureAvailable READ captureAvailable CONSTANT)
  Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
  Q_PROPERTY(bool closing READ closing NOTIFY changed)
 public:
  explicit ShelfView(ClipboardController& controller, ShelfHooks hooks = {});
  ~ShelfView() override;

  QVariantList cards() const;
  QVariantList pinboards() const;
  QStringList picked() const;
  QString board() const { return QString::fromStdString(model_.board().value_or("")); }
  QString query() const { return QString::fromStdString(model_.query()); }
  int selection() const { return static_cast<int>(model_.selection()); }
  // The island's language, followed live.
  bool english() const { return native_island::islandEnglish(); }
  QString notice() const { return notice_; }
  QString noticeAction() const { return notice_action_; }
  bool paused() const { return controller_.paused(); }
  bool searching() const { return searching_; }
  QString editing() const { return editing_; }
  QString editingName() const { return editing_name_; }
  void setEditingName(const QString& name);
  QString renaming() const { return renaming_; }
  int focusSearch() const { return focus_search_; }
  double shelfHeight() const { return height_; }
  bool captureAvailable() const { return static_cast<bool>(hooks_.capture); }
  bool previewing() const { return previewing_; }
  // The shelf slides out (0.2 s); it is hidden when that ends.
  bool closing() const { return closing_; }
  QQuickView* window() const { return view_; }
  QQuickView* previewWindow() const;
  ShelfModel& model() { return model_; }
  ClipboardController& controller() { return controller_; }
  const ShelfHooks& hooks() const { return hooks_; }

  Q_INVOKABLE void show();
  Q_INVOKABLE void hide();
  // At once, without the slide (before a paste's keys).
  void hide_now();
  Q_INVOKABLE void toggle();
  // modifiers: Qt's keyboard modifier bits of the click.
  Q_INVOKABLE void click(int index, int modifiers);
  Q_INVOKABLE void doubleClick(int index);
  // Drags the card out to another program (XDND): its first entry, as
  // ClipDragData offers it; `frame` is the card in the window, `grip` the
  // press point in it. The shelf stays as it was.
  Q_INVOKABLE void dragCard(int index, const QRectF& frame, const QPointF& grip);
  bool dragging() const { return dragging_; }
  int dragsDone() const { return drags_done_; }
  Q_INVOKABLE void move(int delta);
  // The shelf's keys: 0 passed on, 1 consumed, 2 consumed and the search
  // opened for the key's text (the view types it into the field).
  Q_INVOKABLE int handleKey(int key, int modifiers, const QString& text);
  Q_INVOKABLE void paste(bool plain_only);
  Q_INVOKABLE void pasteIndex(int index, bool plain_only);
  Q_INVOKABLE void copy();
  // Puts these entries on the clipboard; once written the shelf hides (if
  // it is still the same opening), else it says the copy failed.
  void copy_entries(const std::vector<std::string>& ids);
  Q_INVOKABLE void open();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void pinTo(const QString& board);
  Q_INVOKABLE void newPinboard(const QString& name);
  Q_INVOKABLE void startNewPinboard();
  Q_INVOKABLE void commitPinboard();
  Q_INVOKABLE void cancelNaming();
  Q_INVOKABLE void selectBoard(const QString& board);
  Q_INVOKABLE void switchPinboard(int delta);
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void startSearch();
  Q_INVOKABLE void endSearch();
  Q_INVOKABLE void rename(const QString& id, const QString& title);
  Q_INVOKABLE void startRename(int index);
  Q_INVOKABLE void commitRename();
  Q_INVOKABLE void clearHistory();
  Q_INVOKABLE void newTextItem();
  // Recording off for `minutes` (0: until resumed), with a notice that offers to resume.
  Q_INVOKABLE void pauseRecording(int minutes);
  Q_INVOKABLE void resumeRecording();
  Q_INVOKABLE void runNoticeAction();
  Q_INVOKABLE void setHeight(double height);
  Q_INVOKABLE void storeHeight();
  Q_INVOKABLE void captureFromShelf(int kind);
  Q_INVOKABLE void editMedia(int index);
  Q_INVOKABLE void editInPreview(int index);
  // The menus, opened once the click that asked for them has been handled.
  Q_INVOKABLE void openCardMenu(int index);
  Q_INVOKABLE void openMoreMenu();
  Q_INVOKABLE void openPinboardMenu(const QString& id);
  // The preview beside the current card.
  Q_INVOKABLE void showPreview(int index);
  Q_INVOKABLE void updatePreview();
  Q_INVOKABLE void hidePreview();
  void saveEdit(const std::string& id, const std::string& text);
  // Builds a menu as the menus of the shelf show it (for tests: not shown).
  std::unique_ptr<QMenu> cardMenu(int index);
  std::unique_ptr<QMenu> moreMenu();

 signals:
  void languageChanged();
  void changed();
  // The cards themselves changed (not only the selection): the strip rebuilds.
  void cardsChanged();

 private:
  void reload();
  // `changed`, and `cardsChanged` when the cards differ from those drawn.
  void notify();
  void set_notice(const QString& text, const QString& action, std::function<void()> run);
  void say_copy_failed();
  // A slide of the shelf's top edge to `y` on the cubic curve (first, second).
  QPropertyAnimation* slide_to(int y, int milliseconds, QPointF first, QPointF second);
  std::vector<std::string> target_ids() const;
  std::vector<std::string> card_ids(const ClipCard& card) const;
  void remove_cards(const std::vector<const ClipCard*>& cards);
  void pop_up(std::function<std::unique_ptr<QMenu>()> make);
  std::optional<std::string> until_text() const;

  ClipboardController& controller_;
  ShelfHooks hooks_;
  ShelfModel model_;
  QQuickView* view_ = nullptr;
  std::unique_ptr<ClipPreviewer> previewer_;
  std::unique_ptr<native_island::X11HotKey> hot_key_;
  QString notice_, notice_action_;
  std::function<void()> notice_run_;
  bool searching_ = false, previewing_ = false, menu_open_ = false, dragging_ = false;
  int drags_done_ = 0;
  QString editing_, editing_name_, renaming_;
  std::optional<std::string> editing_text_, draft_;
  std::vector<std::string> pending_pin_;
  int focus_search_ = 0;
  double height_ = kShelfMinHeight;
  double shelf_top_ = 0;  // the shelf's top edge once its slide ends
  std::optional<double> paused_until_;
  std::vector<ClipCard> drawn_;
  bool pictures_arrived_ = false;
  bool closing_ = false;
  // Counts the shelf's openings: an answer that arrives after the shelf was
  // closed and opened again leaves the new opening alone.
  int openings_ = 0;
  QPointer<QPropertyAnimation> slide_;
};

}  // namespace zarp::clip
