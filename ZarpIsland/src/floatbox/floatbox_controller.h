// The float box on the desktop: the box window and the cat window (tool
// windows above the others; the cat never takes the keyboard focus), the
// global hot key, the cat's menu and per-program disable, the front window's
// context read when the box opens, the captures, dictation and the box's
// placement next to the cat. The views read the model through FloatBoxViewModel.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QVariantMap>

#include <memory>

#include "floatbox/floatbox_bridge.h"
#include "floatbox/floatbox_geometry.h"
#include "floatbox/floatbox_hotkey.h"
#include "floatbox/floatbox_model.h"
#include "floatbox/floatbox_text.h"
#include "floatbox/floatbox_turn_rows.h"
#include "floatbox/floatbox_voice.h"
#include "floatbox/front_context.h"
#include "floatbox/keyed_rows.h"
#include "floatbox/x11_tether.h"

class QPropertyAnimation;

namespace zarp::native_island {
class X11HotKey;
class SettingsStore;
}  // namespace zarp::native_island

namespace zarp::native_island::floatbox {

class FloatBoxController;
class ActiveWindowWatch;

// The model as the QML views read it: one map of everything shown, renewed
// on every change, the conversation's rows (changed in place), and the
// operations the views call.
class FloatBoxViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY changed)
  Q_PROPERTY(QVariantMap shortcut READ shortcut NOTIFY shortcutChanged)
  Q_PROPERTY(QObject* turns READ turnRows CONSTANT)
  Q_PROPERTY(QObject* planItems READ planRows CONSTANT)
 public:
  FloatBoxViewModel(FloatBoxModel& model, FloatBoxController& controller);
  QVariantMap state() const { return state_; }
  FloatBoxTurnRows* turnRows() { return &turns_; }
  KeyedRows* planRows() { return &planItems_; }
  const FloatBoxTurnRows& turns() const { return turns_; }
  QVariantMap shortcut() const;
  void refresh();

  Q_INVOKABLE void setDraft(const QString& text);
  Q_INVOKABLE void submit();
  Q_INVOKABLE void acceptSuggestion();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void newConversation();
  Q_INVOKABLE void runQuick(const QString& id);
  Q_INVOKABLE void correctGrammar();
  Q_INVOKABLE void applyGrammar();
  Q_INVOKABLE void dismissGrammar();
  Q_INVOKABLE void copyGrammar();
  Q_INVOKABLE void capture();
  Q_INVOKABLE void markRegion();
  Q_INVOKABLE void toggleRecording();
  Q_INVOKABLE void toggleVoice();
  Q_INVOKABLE void removePending();
  Q_INVOKABLE void setUseWindow(bool on);
  Q_INVOKABLE void setUseSelection(bool on);
  Q_INVOKABLE void chooseAgent(const QString& id);
  Q_INVOKABLE void findPlanIn(const QString& answer);
  Q_INVOKABLE void togglePlanItem(int id);
  Q_INVOKABLE void addPlan();
  Q_INVOKABLE void undoPlan();
  Q_INVOKABLE void openPlanDate();
  Q_INVOKABLE void dismissPlan();
  Q_INVOKABLE void clickNotice();
  Q_INVOKABLE void close();
  Q_INVOKABLE void copyText(const QString& text);
  // Answer rendering: blocks of a text, the correction's coloured runs.
  Q_INVOKABLE QVariantList blocks(const QString& text) const;
  Q_INVOKABLE QVariantList diffRuns(const QString& original, const QString& corrected) const;
  Q_INVOKABLE bool mentionsDate(const QString& text) const;
  Q_INVOKABLE QString styled(const QString& text) const { return inlineMarkdown(text); }
  // Outside text for a styled view: every character escaped, line breaks kept.
  Q_INVOKABLE QString escaped(const QString& text) const {
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
  }
  Q_INVOKABLE QString tr2(const QString& en, const QString& zh) const;
  // SVG path data of a card outline of width × height (corner radii, and the
  // tail's corner by its raw dock name, empty for none).
  Q_INVOKABLE QString outline(double width, double height, double topLeft, double topRight, double bottomLeft,
                              double bottomRight, const QString& tailCorner, double tail) const;
  // The input bar's more menu and the header's agent menu, as pop-up menus
  // at a global position.
  Q_INVOKABLE void openMoreMenu(double x, double y);
  // A question's whole picture (its JPEG, else its thumbnail) as a data URL,
  // for the enlarged view; empty when the turn has none.
  Q_INVOKABLE QString turnPicture(const QString& turnId) const;
  Q_INVOKABLE void openAgentMenu(double x, double y);
  // Whether a compositing manager draws the desktop behind the card (the
  // card is then see-through); read when the box opens.
  void setComposited(bool on);
  bool composited() const { return composited_; }
  // Whether the desktop asks for reduced motion: the cats then sit still.
  void setReduceMotion(bool on);
  // The cat window's pointer, in global coordinates.
  Q_INVOKABLE void catPress(double x, double y);
  Q_INVOKABLE void catMove(double x, double y);
  Q_INVOKABLE void catRelease(double x, double y);
  Q_INVOKABLE void catMenu(double x, double y);
  Q_INVOKABLE QVariantMap catSprite(double seconds) const;
  // The card dragged by its header: the translation since the press, its
  // height growing downward.
  Q_INVOKABLE void dragBox(bool ended, double dx, double dy);
  // The shortcut recorder's keys.
  Q_INVOKABLE void shortcutKey(int key, int qtModifiers);
  Q_INVOKABLE void shortcutModifiers(int qtModifiers);

 signals:
  void changed();
  void shortcutChanged();

 private:
  FloatBoxModel& model_;
  FloatBoxController& controller_;
  QVariantMap state_;
  bool composited_ = false;
  bool reduceMotion_ = false;
  // Thumbnails as data URLs by image key: a streaming answer renews the state
  // many times a second, the pictures do not change.
  mutable QHash<qint64, QString> thumbnailUrls_;
  QString thumbnailOf(const QImage& image) const;
  FloatBoxTurnRows turns_;
  KeyedRows planItems_;
};

class FloatBoxController : public QObject, public FloatBoxHost {
  Q_OBJECT
 public:
  explicit FloatBoxController(FloatBoxBridge::Send send);
  ~FloatBoxController() override;

  FloatBoxModel& model() override { return *model_; }
  FloatBoxViewModel& viewModel() { return *view_; }
  QQuickView* boxWindow() const { return box_; }
  QQuickView* catWindow() const { return cat_; }
  bool enabled() const { return enabled_; }

  void setEnabled(bool on);
  void openBox();
  void closeBox(bool restoreFocus);
  void toggleBox();
  void hideCat();
  void showCatMenu(QPoint global);
  void catPressed(QPointF global, double seconds);
  void catMoved(QPointF global, double seconds);
  void catReleased(QPointF global, double seconds);
  // The key that opens the box, as stored: macOS key code and Carbon modifiers.
  QString hotKeyLabel() const;
  void recordShortcut();
  void dragBox(bool ended, QSizeF translation);
  void shortcutKey(int key, int modifiers);
  void shortcutModifiers(int modifiers);
  const ShortcutRecorder& recorder() const { return recorder_; }

  std::function<std::unique_ptr<AccessibilityTree>()> makeTree;

 private:
  void layoutBox();
  void shapeBox();
  void placeCat();
  void settleCat(FloatBoxDock dock, QPointF origin);
  void setCatFrame(const QRectF& upFrame);
  void saveCatSpot();
  void readContext();
  void captureScreen(std::function<void()> completion);
  void finishCapture(std::optional<FloatBoxShot> shot, std::function<void()> completion);
  void revealBox();
  // Puts the text on the clipboard and pastes it into the window of `pid`;
  // `done` tells whether the paste was sent.
  void pasteIntoFront(std::int32_t pid, const QString& text, std::function<void(bool)> done);
  // The box's opacity animated to `to`; `done` runs when the fade ends
  // (not when a newer fade replaces it).
  void fadeBox(double to, int milliseconds, std::function<void()> done);
  // Hidden at once, without a fade, any fade stopped.
  void hideBoxNow();
  // The front window moved aside for a sidebar box, and put back.
  void tetherFrontWindow();
  void restoreTether();
  bool frontDisabled() const;
  void followFront();
  QRectF visibleUp(QPointF upPoint) const;
  QRectF toUp(const QRectF& down) const;
  QPointF toUp(QPointF down) const;
  QRectF toDown(const QRectF& up) const;
  int captureDisplayNumber() const;

  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<FloatBoxModel> model_;
  std::unique_ptr<FloatBoxViewModel> view_;
  std::unique_ptr<FloatBoxVoice> voice_;
  std::unique_ptr<X11HotKey> hotKey_;
  std::unique_ptr<ActiveWindowWatch> frontWatch_;
  QQuickView* box_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;
  bool closing_ = false;  // the box is fading out
  QQuickView* cat_ = nullptr;
  bool enabled_ = false;
  bool catHidden_ = false;
  QStringList disabledApps_;
  std::optional<qint64> yieldedPid_;
  std::optional<X11WindowFrame> frontFrame_;
  struct Drag {
    QPointF start, origin;
    bool moved = false;
    std::vector<std::pair<QPointF, double>> samples;
  };
  std::optional<Drag> drag_;
  std::optional<FloatBoxFlight> flight_;
  QRectF flightBounds_;
  double flightTick_ = 0;
  class QTimer* flightTimer_ = nullptr;
  bool layoutQueued_ = false;
  struct Tether {
    std::uint32_t window = 0;
    QRect original, applied;
  };
  std::optional<Tether> tether_;
  struct BoxDrag {
    QPointF start, card;
  };
  std::optional<BoxDrag> boxDrag_;
  void registerHotKey();
  void unregisterHotKey();
  void closeRecorder();
  QQuickView* recorderWindow_ = nullptr;
  ShortcutRecorder recorder_;
  bool recorderDone_ = false;
};

}  // namespace zarp::native_island::floatbox
