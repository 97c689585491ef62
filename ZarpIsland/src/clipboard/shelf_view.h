// The shelf at the bottom of the screen: a frameless tool window over the
// controller's history, with the card strip, the pinboard tabs and the
// search field (qml/clipboard). Ctrl+Super+V (XGrabKey) shows and hides it;
// picking a card hides the shelf and pastes the card into the window that
// was in front. Main thread.
#pragma once

#include <QObject>
#include <QVariantList>

#include <memory>

#include "clipboard/clipboard_controller.h"
#include "clipboard/shelf_model.h"

class QQuickView;

namespace zarp::native_island {
class X11HotKey;
}

namespace zarp::clip {

class ShelfView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(QVariantList pinboards READ pinboards NOTIFY changed)
  Q_PROPERTY(QString board READ board NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(int selection READ selection NOTIFY changed)
  Q_PROPERTY(bool english READ english CONSTANT)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(QString noticeAction READ noticeAction NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
 public:
  explicit ShelfView(ClipboardController& controller);
  ~ShelfView() override;

  QVariantList cards() const;
  QVariantList pinboards() const;
  QString board() const { return QString::fromStdString(model_.board().value_or("")); }
  QString query() const { return QString::fromStdString(model_.query()); }
  int selection() const { return static_cast<int>(model_.selection()); }
  bool english() const { return english_; }
  QString notice() const { return notice_; }
  QString noticeAction() const { return notice_action_; }
  bool paused() const { return controller_.paused(); }
  QQuickView* window() const { return view_; }
  ShelfModel& model() { return model_; }

  Q_INVOKABLE void show();
  Q_INVOKABLE void hide();
  Q_INVOKABLE void toggle();
  // modifiers: Qt's keyboard modifier bits of the click.
  Q_INVOKABLE void click(int index, int modifiers);
  Q_INVOKABLE void move(int delta);
  Q_INVOKABLE void paste(bool plain_only);
  Q_INVOKABLE void copy();
  Q_INVOKABLE void open();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void pinTo(const QString& board);
  Q_INVOKABLE void newPinboard(const QString& name);
  Q_INVOKABLE void selectBoard(const QString& board);
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void rename(const QString& id, const QString& title);
  Q_INVOKABLE void clearHistory();
  // Recording off for `minutes` (0: until resumed), with a notice that offers to resume.
  Q_INVOKABLE void pauseRecording(int minutes);
  Q_INVOKABLE void resumeRecording();

 signals:
  void changed();

 private:
  void reload();
  std::vector<std::string> target_ids() const;

  ClipboardController& controller_;
  ShelfModel model_;
  QQuickView* view_ = nullptr;
  std::unique_ptr<native_island::X11HotKey> hot_key_;
  bool english_ = true;
  QString notice_, notice_action_;
};

}  // namespace zarp::clip
