/*
 * Joins the float box's model to the desktop. An action in the view goes to the model, which calls
 * the functions the controller's constructor has set on it; a change of the model comes back
 * through onChanged, which refreshes the view's state and queues a layout. The cat window's frame
 * is the anchor the card is placed by, even while the cat is hidden. Screen reading and picture
 * work run on pool threads and hand their results back to the application's thread before the
 * model is touched.
 */
#include "floatbox/floatbox_controller.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <array>
#include <cmath>

#include "capture/capture_controller.h"
#include "capture/screen_freeze.h"
#include "clipboard/clipboard_controller.h"
#include "controller/hot_key_x11.h"
#include "controller/pixel_sprite_item.h"
#include "controller/symbol_glyph_item.h"
#include "controller/x11_windows.h"
#include "floatbox/active_window_watch.h"
#include "floatbox/atspi_tree.h"
#include "floatbox/clipboard_copy.h"
#include "floatbox/contact_sheet.h"
#include "floatbox/floatbox_cat.h"
#include "floatbox/floatbox_shape.h"
#include "floatbox/floatbox_shots.h"
#include "floatbox/floatbox_text.h"
#include "floatbox/front_program.h"
#include "floatbox/plan_rules.h"
#include "floatbox/x11_tether.h"
#include "model/settings_store.h"
#include "platform_ocr/text_recognition.h"
#include "shared/agent_cat.h"
#include "shared/desktop_motion.h"
#include "shared/language.h"
#include "shared/operations.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

namespace zarp::native_island::floatbox {

namespace {

constexpr int kHotKeyId = 1;
// How long a program gets to read a pasted correction off the clipboard
// before the person's own clipboard is put back.
constexpr std::chrono::milliseconds kPasteReadTime{1500};
constexpr std::int64_t kDefaultHotKeyCode = 49;         // Space
constexpr std::int64_t kDefaultHotKeyModifiers = 2560;  // Option + Shift

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

FrontProgram programOfWindow(const ActiveWindow& window) {
  return identifyProgram(window.applicationId, window.wmClass, executableOf(window.pid));
}

// Seconds on a steady clock that starts at the first call. Drag samples and flight steps both take
// their times from it, so their differences hold even when the system's time of day is changed.
double mediaSeconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

QString thumbnailUrl(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

const char* stageName(FloatBoxPlan::Stage stage) {
  switch (stage) {
    case FloatBoxPlan::Stage::finding: return "finding";
    case FloatBoxPlan::Stage::ready: return "ready";
    case FloatBoxPlan::Stage::adding: return "adding";
    case FloatBoxPlan::Stage::added: return "added";
    case FloatBoxPlan::Stage::undoing: return "undoing";
    case FloatBoxPlan::Stage::undone: return "undone";
  }
  return "finding";
}

QString formName(const FloatBoxForm& form) {
  switch (form.kind) {
    case FloatBoxForm::Kind::sidebar: return QStringLiteral("sidebar");
    case FloatBoxForm::Kind::bubble: return QStringLiteral("bubble");
    case FloatBoxForm::Kind::dialog: return QStringLiteral("dialog");
    case FloatBoxForm::Kind::island: return QStringLiteral("island");
  }
  return QStringLiteral("dialog");
}

}  // namespace

// ---- view model ----

FloatBoxViewModel::FloatBoxViewModel(FloatBoxModel& model, FloatBoxController& controller)
    : model_(model), controller_(controller), turns_([this](const QImage& image) { return thumbnailOf(image); }) {
  // Runs while the controller is still inside its own constructor, so refresh must go on reading
  // the model and the view's own fields and not call the controller.
  refresh();
}

// Builds the whole state as a new map and swaps it in before changed is emitted, so QML sees no
// half-filled state. The keys pending, context, grammar, plan and voice are there only while the
// model holds such a value; the view has to cope with their absence.
void FloatBoxViewModel::refresh() {
  const bool english = model_.english();
  QVariantMap s;
  s["english"] = english;
  s["draft"] = model_.draft;
  s["busy"] = model_.isBusy();
  s["canSend"] = model_.canSend();
  s["answering"] = model_.answering.has_value();
  s["capturing"] = model_.capturing;
  s["notice"] = model_.notice.value_or(QString());
  // A notice can be clicked only when it has both a text and an action; either may be set without
  // the other.
  s["noticeActive"] = model_.notice.has_value() && static_cast<bool>(model_.noticeAction);
  s["status"] = model_.statusText();
  s["composited"] = composited_;
  s["reduceMotion"] = reduceMotion_;
  s["width"] = formWidth(model_.form);
  const auto padding = cardPadding(model_.form);
  s["padding"] = QVariantMap{
      {"top", padding.top}, {"leading", padding.leading}, {"bottom", padding.bottom}, {"trailing", padding.trailing}};
  const auto shape = cardShape(model_.form);
  s["shape"] = QVariantMap{{"topLeft", shape.topLeft},
                           {"topRight", shape.topRight},
                           {"bottomLeft", shape.bottomLeft},
                           {"bottomRight", shape.bottomRight},
                           {"tailCorner", shape.tailCorner ? dockRawValue(*shape.tailCorner) : QString()},
                           {"tail", shape.tail}};
  s["sidebarLeft"] = model_.form.kind == FloatBoxForm::Kind::sidebar && model_.form.left;
  s["suggestion"] = model_.suggestion().value_or(QString());
  s["focusRequest"] = model_.focusRequest;
  s["appearance"] = model_.appearance;
  s["form"] = formName(model_.form);
  s["dock"] = dockRawValue(model_.dock);
  s["mood"] = QString::fromLatin1(agent_cat_mood_name(model_.catMood()));
  s["dragging"] = model_.dragging;
  QVariantList agents;
  for (const auto& agent : model_.agents) agents << QVariantMap{{"id", agent.id}, {"name", agent.name}};
  s["agents"] = agents;
  const auto chosen = model_.chosenAgent();
  s["agentId"] = chosen ? chosen->id : QString();
  s["agentName"] = chosen ? chosen->name : QString();
  s["agentLabel"] = chosen ? chosen->name : (english ? QStringLiteral("No agent") : QStringLiteral("未找到 Agent"));
  // The thread reads its rows from their own model, changed in place.
  turns_.sync(model_.turns, model_.answering, english);
  s["turnCount"] = turns_.count();
  if (model_.pending) {
    s["pending"] = QVariantMap{{"caption", shotCaption(*model_.pending, english)},
                               {"thumbnail", thumbnailOf(model_.pending->thumbnail)}};
  }
  if (model_.context) {
    s["context"] = QVariantMap{{"app", model_.context->app},
                               {"title", model_.context->title},
                               {"hasText", !model_.context->text.isEmpty()},
                               {"selection", model_.context->selection}};
  }
  s["useWindow"] = model_.useWindow;
  s["useSelection"] = model_.useSelection;
  QVariantList quick;
  for (const auto& q : model_.quickPrompts(model_.useSelection ? model_.context : std::nullopt))
    quick << QVariantMap{{"id", q.id}, {"title", q.title}};
  s["quick"] = quick;
  if (model_.grammar) {
    s["grammar"] = QVariantMap{{"original", model_.grammar->original},
                               {"corrected", model_.grammar->corrected},
                               {"done", model_.grammar->done},
                               {"failed", model_.grammar->failed},
                               {"fromSelection", model_.grammar->source == FloatBoxGrammar::Source::selection}};
  }
  if (model_.plan) {
    QVariantList items;
    int picked = 0;
    for (const auto& item : model_.plan->items) {
      items << QVariantMap{{"id", item.id},
                           {"kind", item.kind},
                           {"title", item.title},
                           {"summary", planItemSummary(item, english)},
                           {"picked", item.picked}};
      if (item.picked) ++picked;
    }
    s["plan"] = QVariantMap{
        {"stage", QString::fromLatin1(stageName(model_.plan->stage))}, {"items", items}, {"picked", picked}};
    planItems_.sync(items);
  } else {
    // Without a plan the row model is still synced, with an empty list, or the rows of the last
    // plan would stay in it.
    planItems_.sync({});
  }
  if (model_.voice) s["voice"] = QVariantMap{{"text", model_.voice->text}, {"level", model_.voice->level}};
  s["recording"] = model_.recordingSince.has_value();
  state_ = s;
  emit changed();
}

void FloatBoxViewModel::setDraft(const QString& text) {
  // An equal text stops here, so a field that writes back the value it was just given causes no
  // further refresh.
  if (model_.draft == text) return;
  model_.draft = text;
  model_.changed();
}
void FloatBoxViewModel::submit() { model_.submit(); }
// Tab takes the grey text, also the whole suggestion in an empty field.
void FloatBoxViewModel::acceptSuggestion() {
  // The suggestion is the part still to be typed, so it is appended and does not replace the
  // draft: with "Hel" typed and "lo" suggested the draft becomes "Hello".
  if (const auto rest = model_.suggestion(); rest && !rest->isEmpty()) {
    model_.draft += *rest;
    model_.changed();
  }
}
void FloatBoxViewModel::stop() { model_.stop(); }
void FloatBoxViewModel::newConversation() { model_.newConversation(); }
void FloatBoxViewModel::runQuick(const QString& id) {
  // The prompts are built again with the same arguments as in refresh, so an id from the view
  // finds its prompt. An id that is no longer in the list does nothing.
  for (const auto& quick : model_.quickPrompts(model_.useSelection ? model_.context : std::nullopt))
    if (quick.id == id) return model_.runQuick(quick);
}
void FloatBoxViewModel::correctGrammar() { model_.correctGrammar(); }
void FloatBoxViewModel::applyGrammar() { model_.applyGrammar(); }
// Cancel: a correction still running is stopped (the core is told), a
// settled or failed one just goes away.
void FloatBoxViewModel::dismissGrammar() {
  if (!model_.grammar) return;
  if (!model_.grammar->done) {
    model_.stop();
    return;
  }
  model_.grammar.reset();
  model_.changed();
}
// Copy: the correction without the white space around it, then the card goes.
void FloatBoxViewModel::copyGrammar() {
  if (!model_.grammar || !model_.grammar->done || model_.grammar->failed) return;
  model_.copy(model_.grammar->corrected.trimmed());
  model_.grammar.reset();
  model_.changed();
}
// The "Capture the whole screen" item: the model's own capture path.
void FloatBoxViewModel::capture() { model_.captureScreen(nullptr); }
void FloatBoxViewModel::markRegion() { model_.markRegion(); }
void FloatBoxViewModel::toggleRecording() { model_.toggleRecording(); }
void FloatBoxViewModel::toggleVoice() { model_.toggleVoice(); }
void FloatBoxViewModel::removePending() {
  model_.pending.reset();
  model_.changed();
}
void FloatBoxViewModel::setUseWindow(bool on) {
  model_.useWindow = on;
  model_.changed();
}
void FloatBoxViewModel::setUseSelection(bool on) {
  model_.useSelection = on;
  model_.changed();
}
void FloatBoxViewModel::chooseAgent(const QString& id) { model_.chooseAgent(id); }
void FloatBoxViewModel::findPlanIn(const QString& answer) { model_.findPlan(answer); }
void FloatBoxViewModel::togglePlanItem(int id) { model_.togglePlanItem(id); }
void FloatBoxViewModel::addPlan() { model_.addPlan(); }
void FloatBoxViewModel::undoPlan() { model_.undoPlan(); }
void FloatBoxViewModel::openPlanDate() { model_.openPlanDate(); }
// Cancel, Done: the card goes away and nothing is sent. A search is ended
// by stop (it tells the core); a write in flight keeps its card until the
// core answers, so its result and Undo are not lost.
void FloatBoxViewModel::dismissPlan() {
  if (model_.plan && model_.plan->stage != FloatBoxPlan::Stage::finding &&
      model_.plan->stage != FloatBoxPlan::Stage::adding) {
    model_.plan.reset();
    model_.changed();
  }
}
void FloatBoxViewModel::clickNotice() {
  if (model_.noticeAction) model_.noticeAction();
}
void FloatBoxViewModel::close() { model_.collapse(); }
void FloatBoxViewModel::copyText(const QString& text) { model_.copy(text); }

QVariantList FloatBoxViewModel::blocks(const QString& text) const { return blocksForView(text); }

QVariantList FloatBoxViewModel::diffRuns(const QString& original, const QString& corrected) const {
  QVariantList out;
  // The correction is trimmed as in copyGrammar, so white space around it does not show up as
  // added text.
  for (const auto& run : diffText(diffParts(original, corrected.trimmed())))
    out << QVariantMap{
        {"text", run.text}, {"color", run.color}, {"struck", run.struck}, {"underlined", run.underlined}};
  return out;
}

bool FloatBoxViewModel::mentionsDate(const QString& text) const { return floatbox::mentionsDate(text); }
void FloatBoxViewModel::dragBox(bool ended, double dx, double dy) { model_.dragBox(ended, QSizeF(dx, dy)); }
void FloatBoxViewModel::catPress(double x, double y) { controller_.catPressed({x, y}, mediaSeconds()); }
void FloatBoxViewModel::catMove(double x, double y) { controller_.catMoved({x, y}, mediaSeconds()); }
void FloatBoxViewModel::catRelease(double x, double y) { controller_.catReleased({x, y}, mediaSeconds()); }
void FloatBoxViewModel::catMenu(double x, double y) { controller_.showCatMenu(QPoint(int(x), int(y))); }
QVariantMap FloatBoxViewModel::catSprite(double seconds) const {
  // The caller supplies the time, so the view's own timer drives the animation; with reduced
  // motion on, the still frame is asked for whatever the time.
  const auto frame = floatBoxCatFrame(model_.catMood(), !reduceMotion_, seconds, model_.english());
  return {{"rows", frame.rows}, {"outline", frame.outline}, {"palette", frame.palette},
          {"dx", frame.dx},     {"dy", frame.dy},           {"label", frame.label}};
}
void FloatBoxViewModel::setReduceMotion(bool on) {
  if (reduceMotion_ == on) return;
  reduceMotion_ = on;
  refresh();
}
QVariantMap FloatBoxViewModel::shortcut() const {
  const auto& recorder = controller_.recorder();
  return {{"held", recorder.held},
          {"problem", recorder.problem.value_or(QString())},
          {"current", controller_.hotKeyLabel()}};
}
void FloatBoxViewModel::shortcutKey(int key, int qtModifiers) {
  controller_.shortcutKey(key, carbonModifiers(Qt::KeyboardModifiers(qtModifiers)));
  emit shortcutChanged();
}
void FloatBoxViewModel::shortcutModifiers(int qtModifiers) {
  controller_.shortcutModifiers(carbonModifiers(Qt::KeyboardModifiers(qtModifiers)));
  emit shortcutChanged();
}
QString FloatBoxViewModel::outline(double width, double height, double topLeft, double topRight, double bottomLeft,
                                   double bottomRight, const QString& tailCorner, double tail) const {
  // An empty corner name means a card without a tail. It is the counterpart of refresh, which
  // writes an empty string when the shape has no tail corner.
  const FloatBoxShape shape{
      topLeft, topRight, bottomLeft, bottomRight, tailCorner.isEmpty() ? std::nullopt : dockFromRawValue(tailCorner),
      tail};
  return svgPathData(floatBoxOutline(shape, QRectF(0, 0, width, height)));
}

// Turns an image into a data URL and remembers it by the image's cache key, since refresh runs on
// each model change and would otherwise encode the same PNG again and again. The key changes when
// the pixels are modified, so an old URL is not given for a new picture.
QString FloatBoxViewModel::thumbnailOf(const QImage& image) const {
  if (image.isNull()) return {};
  const auto found = thumbnailUrls_.constFind(image.cacheKey());
  if (found != thumbnailUrls_.constEnd()) return *found;
  // The cache is emptied as a whole rather than entry by entry: with 65 URLs held, the next new
  // image clears them and starts again at one.
  if (thumbnailUrls_.size() > 64) thumbnailUrls_.clear();
  return thumbnailUrls_[image.cacheKey()] = thumbnailUrl(image);
}

QString FloatBoxViewModel::turnPicture(const QString& turnId) const {
  for (const auto& turn : model_.turns) {
    if (turn.id != turnId || !turn.shot) continue;
    // The JPEG is decoded only to see that it can be shown; the URL carries the original bytes,
    // not a second encoding. If it is empty or does not decode, the small thumbnail stands in.
    if (!turn.shot->jpeg.isEmpty() && !QImage::fromData(turn.shot->jpeg, "JPEG").isNull())
      return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(turn.shot->jpeg.toBase64());
    return thumbnailUrl(turn.shot->thumbnail);
  }
  return {};
}

void FloatBoxViewModel::setComposited(bool on) {
  if (composited_ == on) return;
  composited_ = on;
  refresh();
}

namespace {
// A pop-up menu that deletes itself once it is closed.
QMenu* boxMenu() {
  auto* menu = new QMenu;
  menu->setObjectName(QStringLiteral("floatbox-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The card's night colours, not the desktop's light menu.
  menu->setStyleSheet(QStringLiteral(
      "QMenu { background: #1c1c1e; color: #f5f5f7; border: 1px solid rgba(255,255,255,36); padding: 4px; }"
      "QMenu::item { padding: 5px 18px 5px 12px; border-radius: 5px; }"
      "QMenu::item:selected { background: #0a84ff; color: white; }"
      "QMenu::item:disabled { color: #8e8e93; }"
      "QMenu::separator { height: 1px; background: rgba(255,255,255,28); margin: 4px 6px; }"));
  return menu;
}
}  // namespace

void FloatBoxViewModel::openMoreMenu(double x, double y) {
  if (model_.capturing) return;
  const bool english = model_.english();
  auto text = [english](const char* en, const char* zh) {
    return english ? QString::fromUtf8(en) : QString::fromUtf8(zh);
  };
  auto* menu = boxMenu();
  // The whole screen goes to the pending attachment, as the box's own
  // capture for a first question does.
  menu->addAction(text("Capture the whole screen", "截整个屏幕"), this, [this] { capture(); });
  menu->addAction(model_.recordingSince ? text("Stop recording", "停止录屏") : text("Record the screen", "录屏"), this,
                  [this] { model_.toggleRecording(); });
  menu->addAction(text("Fix grammar", "改语法"), this, [this] { model_.correctGrammar(); });
  menu->addSeparator();
  // Each action holds its own copy of the prompt. The menu outlives this function, and the model
  // may build another list while the menu is open.
  for (const auto& quick : model_.quickPrompts(model_.useSelection ? model_.context : std::nullopt))
    menu->addAction(quick.title, this, [this, quick] { model_.runQuick(quick); });
  // popup returns at once, so the menu must live on the heap until its close deletes it.
  menu->popup(QPoint(int(x), int(y)));
}

void FloatBoxViewModel::openAgentMenu(double x, double y) {
  auto* menu = boxMenu();
  if (model_.agents.empty()) {
    // A disabled line keeps the menu from being empty, as an empty pop-up shows nothing to the
    // person who clicked.
    menu->addAction(model_.english() ? QStringLiteral("No CLI agent available")
                                     : QStringLiteral("没有可用的命令行 Agent"))
        ->setEnabled(false);
  }
  const auto chosen = model_.chosenAgent();
  for (const auto& agent : model_.agents) {
    // The id is copied into the action because the agent list can be replaced while the menu is
    // open.
    auto* action = menu->addAction(agent.name, this, [this, id = agent.id] { model_.chooseAgent(id); });
    action->setCheckable(true);
    action->setChecked(chosen && chosen->id == agent.id);
  }
  menu->popup(QPoint(int(x), int(y)));
}

QString FloatBoxViewModel::tr2(const QString& en, const QString& zh) const { return model_.english() ? en : zh; }

// ---- controller ----

FloatBoxController::FloatBoxController(FloatBoxBridge::Send send)
    : settings_(std::make_unique<SettingsStore>(SettingsStore::default_path())) {
  FloatBoxEnvironment environment;
  // The controller is the timer's context, so work still waiting when the controller is destroyed
  // is dropped instead of running on a model that is gone.
  environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, this, std::move(work));
  };
  environment.newId = newUuid;
  environment.readSetting = [this](const std::string& key) { return settings_->read(key); };
  // No value removes the key, so a later read finds nothing and its caller falls back to the
  // default.
  environment.writeSetting = [this](const std::string& key, const std::optional<std::string>& value) {
    if (value) settings_->write(key, *value);
    else settings_->remove(key);
  };
  environment.english = islandEnglish();
  // The environment is moved into the model, so all its functions have to be set before this line.
  // The view model comes after it because it keeps a reference to the model and reads it at once.
  model_ = std::make_unique<FloatBoxModel>(std::move(send), std::move(environment));
  view_ = std::make_unique<FloatBoxViewModel>(*model_, *this);
  connect(&languageChanged(), &LanguageNotifier::changed, this, [this](bool english) {
    model_->setEnglish(english);
    view_->refresh();
    emit view_->shortcutChanged();
  });
  makeTree = [] { return makeAtspiTree(); };
  catHidden_ = settings_->read("floatBoxCatHidden").value_or("false") == "true";
  // A stored list that does not parse, or is no array, leaves the cat allowed in all programs;
  // entries that are not strings are skipped one by one.
  if (const auto stored = settings_->read("floatBoxDisabledApps")) {
    const auto parsed = parse_json(*stored);
    if (parsed && parsed.value().is_array())
      for (const auto& app : parsed.value())
        if (app.is_string()) disabledApps_ << QString::fromStdString(app.get<std::string>());
  }

  auto& m = *model_;
  m.onChanged = [this] {
    view_->refresh();
    // Several changes in one pass of the event loop lead to one layout: the first change queues it
    // and the flag holds back the others. The flag is cleared before layoutBox runs, so a change
    // made during the layout can queue the next one.
    if (layoutQueued_) return;
    layoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      layoutQueued_ = false;
      layoutBox();
    });
  };
  m.collapse = [this] { closeBox(true); };
  m.dragBox = [this](bool ended, QSizeF translation) { dragBox(ended, translation); };
  // Differs from collapse only in the focus: collapse gives the keyboard back to the program that
  // had it before the box, leave does not.
  m.leave = [this] { closeBox(false); };
  m.enabledChanged = [this](bool on) { setEnabled(on); };
  m.captureScreen = [this](std::function<void()> completion) { captureScreen(std::move(completion)); };
  m.markRegion = [this] {
    // A region capture and a recording exclude each other, because both hide the box and both end
    // by revealing it again.
    if (model_->capturing || model_->recordingSince) return;
    model_->capturing = true;
    model_->notice.reset();
    // Hidden at once and not faded, so that neither the box nor the cat gets into the picture.
    hideBoxNow();
    if (cat_) cat_->hide();
    // The box is already hidden here, so the number comes from the cat's window, which still knows
    // its screen while it is hidden.
    const int display = captureDisplayNumber();
    QPointer<FloatBoxController> self(this);
    zarp::capture::sharedCaptureController().selectRegion(
        [self, display](std::optional<QImage> image, std::optional<QRect> rect) {
          if (!self) return;
          // No picture or no rectangle ends the capture quietly: the box comes back without a
          // notice. finishCapture is not used here because it would report a failed screenshot.
          if (!image || !rect) {
            self->model_->capturing = false;
            self->revealBox();
            self->model_->changed();
            return;
          }
          // The label needs the pixel scale of the region's screen. The first screen the region
          // touches decides, also when the region reaches over two; 2 is used when it touches
          // none.
          double scale = 2;
          for (auto* screen : QGuiApplication::screens())
            if (screen->geometry().intersects(*rect)) {
              scale = screen->devicePixelRatio();
              break;
            }
          const bool english = self->model_->english();
          const QImage picture = *image;
          const QRect area = *rect;
          // makeShot runs on a pool thread so the interface does not stall. All it needs is copied
          // into the task, and the controller is not used there.
          QThreadPool::globalInstance()->start([self, picture, area, scale, display, english] {
            auto shot = makeShot(picture, display);
            if (shot) {
              shot->kind = QStringLiteral("region");
              shot->label = regionLabel(shot->ocr, area.width(), area.height(), scale, english);
            }
            // The call is queued to the application's thread. The pointer is tested there and not
            // in the task, because the controller can go away between the two.
            QMetaObject::invokeMethod(qApp, [self, shot] {
              if (self) self->finishCapture(shot, nullptr);
            });
          });
        });
  };
  m.toggleRecording = [this] {
    if (model_->recordingSince || model_->capturing) return;
    // Set before the recording starts, so a second call is turned away by the check above and the
    // view shows the recording state from the first moment.
    model_->recordingSince = Clock::now();
    model_->notice.reset();
    hideBoxNow();
    model_->changed();
    QPointer<FloatBoxController> self(this);
    zarp::capture::sharedCaptureController().startRecording([self](std::optional<QString> file) {
      if (!self) return;
      self->model_->recordingSince.reset();
      if (!file) {
        self->revealBox();
        self->model_->changed();
        return;
      }
      // From here until finishCapture the sheet is being built. The recording flag is already
      // cleared, so the capturing flag takes over in keeping out another capture.
      self->model_->capturing = true;
      self->model_->changed();
      const int display = self->captureDisplayNumber();
      const bool english = self->model_->english();
      const QString movie = *file;
      QThreadPool::globalInstance()->start([self, movie, display, english] {
        // Twelve frames in four columns of 480 make a sheet 1920 wide with three rows; five frames
        // would make two rows. A missing thumbnail is taken as failure and leaves the shot empty,
        // which finishCapture turns into its notice.
        const auto sheet = makeContactSheet(movie, 12, 4, 480);
        std::optional<FloatBoxShot> shot;
        if (!sheet.thumbnail.isNull()) {
          shot = FloatBoxShot{sheet.jpeg,
                              sheet.thumbnail,
                              QString(),
                              display,
                              QStringLiteral("recording"),
                              sheet.frameCount,
                              recordingLabel(sheet.duration, sheet.frameCount, english),
                              movie};
        }
        QMetaObject::invokeMethod(qApp, [self, shot] {
          if (self) self->finishCapture(shot, nullptr);
        });
      });
    });
  };
  // Tries the accessibility tree first, which changes the selection without touching the
  // clipboard, and falls back to a paste. On that second way the answer through done may come
  // later, after the paste key has been sent. Without a context there is no known program to write
  // to, and the answer is false.
  m.replaceSelection = [this](const QString& text, std::function<void(bool)> done) {
    if (!model_->context) return done(false);
    auto tree = makeTree();
    if (replaceFrontSelection(*tree, model_->context->pid, text)) return done(true);
    pasteIntoFront(model_->context->pid, text, std::move(done));
  };
  m.copy = [](const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };

  voice_ = std::make_unique<FloatBoxVoice>(
      [](const std::string& command, const std::string& session,
         const std::string& locale) -> std::optional<std::string> {
        char* reply = zarp_chat_speech(command.c_str(), session.c_str(), locale.c_str());
        if (reply == nullptr) return std::nullopt;
        // The reply is copied before it is given back to the library's own free function; the
        // pointer must not be used after that. A null reply becomes no value.
        std::string text(reply);
        zarp_chat_speech_free(reply);
        return text;
      },
      [this](std::chrono::milliseconds interval, std::function<void()> tick) {
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, timer, std::move(tick));
        timer->start();
        // The stop function may be called more than once, or after the controller has deleted the
        // timer as its child; the guarded pointer is null then and the call does nothing.
        QPointer<QTimer> held(timer);
        return std::function<void()>([held] {
          // Deletion is put off to the event loop because a tick can call the stop function from
          // inside the timer's own signal. The timer still exists on the next line, where it is
          // stopped so that no further tick comes before it is deleted.
          if (held) held->deleteLater();
          if (held) held->stop();
        });
      },
      newUuid);
  voice_->onUpdate = [this](const QString& text, double level) {
    model_->voice = FloatBoxModel::Voice{text, level};
    model_->changed();
  };
  voice_->onFinish = [this](const QString& text) {
    model_->voice.reset();
    const auto said = text.trimmed();
    // Spoken words are added to a draft and do not replace it: "Hello" and then "world" give
    // "Hello world". When nothing was said the draft stays as it was, but the field still gets the
    // focus back.
    if (!said.isEmpty()) model_->draft = model_->draft.isEmpty() ? said : model_->draft + u' ' + said;
    model_->focusRequest += 1;
    model_->changed();
  };
  voice_->onError = [this](const QString& code) {
    model_->voice.reset();
    model_->notice = speechErrorText(code, model_->english());
    // The action belongs to a single notice. It is cleared with each new text here, or a click on
    // the error would run what an earlier notice offered.
    model_->noticeAction = nullptr;
    model_->changed();
  };
  m.toggleVoice = [this] {
    if (voice_->isRunning()) {
      voice_->finish();
      return;
    }
    model_->notice.reset();
    // The empty voice state is set before start. If start reports an error at once, onError clears
    // the state for good; set afterwards, it would come back with no recording behind it.
    model_->voice = FloatBoxModel::Voice{};
    model_->changed();
    voice_->start(model_->english());
  };

  // Without a GUI application the model, the settings and the voice still work, but no window is
  // made. This is why the methods below test the box and the cat for null.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  // The views draw their symbols from the island's table; the box may come
  // up before (or without) the island's own views registering the item.
  static const bool glyphsRegistered = [] {
    qmlRegisterType<SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
    return true;
  }();
  (void)glyphsRegistered;
  registerPixelSprite();
  auto makeWindow = [this](const char* source, bool takesFocus) {
    auto* window = new QQuickView;
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!takesFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    window->setFlags(flags);
    window->setColor(Qt::transparent);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // The context property has to be set before the source is loaded, because the bindings in the
    // QML file are evaluated during the load and read it by name.
    window->rootContext()->setContextProperty("floatbox", view_.get());
    window->setSource(QUrl(QString::fromLatin1(source)));
    return window;
  };
  box_ = makeWindow("qrc:/island/floatbox/FloatBoxView.qml", true);
  box_->setTitle(QStringLiteral("Zarp Float Box"));
  box_->resize(520, 90);
  // The card's size settles when its layouts are polished, after the model's
  // change has been seen: follow the root's implicit height.
  if (auto* root = box_->rootObject()) connect(root, &QQuickItem::implicitHeightChanged, this, [this] { layoutBox(); });
  cat_ = makeWindow("qrc:/island/floatbox/FloatBoxCat.qml", false);
  cat_->setTitle(QStringLiteral("Zarp Float Box Cat"));
  cat_->resize(56, 56);
  // Screens that come, go or change size: the cat goes back to its spot on
  // the screen it belongs to.
  auto followScreen = [this](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] {
      if (enabled_) placeCat();
    });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] {
      if (enabled_) placeCat();
    });
  };
  for (auto* screen : QGuiApplication::screens()) followScreen(screen);
  // The helper is copied into the connection, since the local one ends with the constructor while
  // screens can still be added long afterwards.
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, followScreen](QScreen* screen) {
    followScreen(screen);
    if (enabled_) placeCat();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
    if (!enabled_) return;
    // After Qt has moved the windows off the screen that went.
    QTimer::singleShot(0, this, [this] {
      if (enabled_) placeCat();
    });
  });
  frontWatch_ = std::make_unique<ActiveWindowWatch>();
  connect(frontWatch_.get(), &ActiveWindowWatch::changed, this, [this] { followFront(); });
}

// Another program came in front: the cat leaves a program it is to stay out
// of and comes back in any other. While the box is up it stays as it is.
void FloatBoxController::followFront() {
  if (!enabled_ || catHidden_ || cat_ == nullptr || (box_ && box_->isVisible())) return;
  if (frontDisabled()) {
    cat_->hide();
  } else if (!cat_->isVisible()) {
    cat_->show();
  }
}

FloatBoxController::~FloatBoxController() {
  // The three windows have no parent and are deleted by hand. It happens in the destructor's body,
  // while the view model their QML contexts point to still exists; the members are destroyed only
  // after it.
  delete recorderWindow_;
  if (hotKey_) hotKey_->release(kHotKeyId);
  delete box_;
  delete cat_;
}

QString FloatBoxController::hotKeyLabel() const {
  const auto key = currentHotKey([this](const std::string& name) { return settings_->read(name); });
  return QString::fromStdString(hot_key_label(key.code, key.modifiers));
}

void FloatBoxController::registerHotKey() {
  // A hot key object that already exists is left as it is, so a changed key takes effect only
  // after unregisterHotKey. Without X11 there is no hot key and no notice.
  if (hotKey_ || !X11HotKey::available()) return;
  // The toggle is put off to the event loop, so it runs after the key handler has returned. This
  // matters because opening and closing the box moves the focus between windows.
  hotKey_ = std::make_unique<X11HotKey>([this](int) { QTimer::singleShot(0, this, [this] { toggleBox(); }); });
  const auto key = currentHotKey([this](const std::string& name) { return settings_->read(name); });
  // A failed grab leaves the hot key object in place. Another try therefore needs unregisterHotKey
  // first, as recordShortcut does.
  if (!hotKey_->grab(kHotKeyId, key.code, key.modifiers)) {
    model_->notice = model_->english()
                         ? QStringLiteral("Couldn't register %1 (another app may be using it)").arg(hotKeyLabel())
                         : QStringLiteral("%1 注册失败（可能被其他应用占用）").arg(hotKeyLabel());
    model_->noticeAction = nullptr;
    model_->changed();
  }
}

void FloatBoxController::unregisterHotKey() {
  if (hotKey_) hotKey_->release(kHotKeyId);
  hotKey_.reset();
}

// Lets the person choose another hot key. The current one is released first, or pressing it again
// would toggle the box instead of reaching the recorder. shortcutKey registers a key again when
// the recording ends, whether one was chosen or not.
void FloatBoxController::recordShortcut() {
  unregisterHotKey();
  closeRecorder();
  recorder_ = ShortcutRecorder{};
  recorderDone_ = false;
  emit view_->shortcutChanged();
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  recorderWindow_ = new QQuickView;
  recorderWindow_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  recorderWindow_->setColor(Qt::transparent);
  recorderWindow_->setResizeMode(QQuickView::SizeViewToRootObject);
  recorderWindow_->rootContext()->setContextProperty("floatbox", view_.get());
  recorderWindow_->setSource(QUrl(QStringLiteral("qrc:/island/floatbox/FloatBoxShortcut.qml")));
  recorderWindow_->setTitle(QStringLiteral("Zarp Float Box Shortcut"));
  // Centred 10 points above the cat, inside the visible area with 8 points to spare.
  const QRect anchor = cat_ ? cat_->geometry() : QRect();
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect();
  // The view takes its size from the loaded root item; 280 by 110 is used for the placing when
  // that size is still empty.
  const QSize size = recorderWindow_->size().isEmpty() ? QSize(280, 110) : recorderWindow_->size();
  // Example with a screen from 0 to 1919 and a window 280 wide: a cat centred at 100 gives -40,
  // which is raised to 8; one centred at 1900 gives 1760, which is lowered to 1631. The right
  // limit is applied last, so it wins when the screen is too narrow for both.
  const int x = std::min(std::max(anchor.center().x() - size.width() / 2, visible.left() + 8),
                         visible.right() - size.width() - 8);
  const int y =
      std::min(std::max(anchor.top() - 10 - size.height(), visible.top() + 8), visible.bottom() - size.height() - 8);
  recorderWindow_->setPosition(x, y);
  recorderWindow_->show();
  recorderWindow_->requestActivate();
}

void FloatBoxController::closeRecorder() {
  if (recorderWindow_ == nullptr) return;
  recorderWindow_->hide();
  // Deleted later and not here, because a cancelling key press reaches this method from within the
  // window's own key handling.
  recorderWindow_->deleteLater();
  recorderWindow_ = nullptr;
}

void FloatBoxController::shortcutModifiers(int modifiers) {
  if (!recorderDone_) recorder_.modifiersChanged(modifiers);
}

void FloatBoxController::shortcutKey(int key, int modifiers) {
  // After a final key the window stays for a moment; keys pressed in that time must not change the
  // choice.
  if (recorderDone_) return;
  HotKey chosen;
  const auto outcome = recorder_.keyPressed(
      key, modifiers, model_->english(),
      [](int code, int bits) { return QString::fromStdString(hot_key_label(code, bits)); }, &chosen);
  if (outcome == ShortcutRecorder::Outcome::recording) return;
  recorderDone_ = true;
  // Ends the recording for both outcomes. Only a chosen key is written, and it is written before
  // registerHotKey, which reads the key from the settings. After a cancel the settings are
  // unchanged, so the previous key is registered again.
  auto finish = [this, outcome, chosen] {
    closeRecorder();
    if (outcome == ShortcutRecorder::Outcome::chosen) {
      settings_->write("floatBoxHotKeyCode", std::to_string(chosen.code));
      settings_->write("floatBoxHotKeyModifiers", std::to_string(chosen.modifiers));
    }
    if (enabled_) registerHotKey();
    model_->changed();
  };
  if (outcome == ShortcutRecorder::Outcome::cancelled) finish();
  else QTimer::singleShot(350, this, finish);  // the chosen keys stay in view for a moment
}

void FloatBoxController::setEnabled(bool on) {
  // A repeated call with the same value stops here, so the models are not loaded again and the cat
  // is not moved.
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    // The recognition models load once, off the main thread, so the first
    // question about the screen does not wait for them.
    QThreadPool::globalInstance()->start([] { ocr::preloadRecognition(); });
    view_->setReduceMotion(desktop_reduces_motion());
    registerHotKey();
    // The dock is read before placeCat, which passes it to catFrame. Both a missing setting and a
    // name that is not known give the bottom right corner.
    model_->dock = dockFromRawValue(QString::fromStdString(settings_->read("floatBoxCatDock").value_or("bottomRight")))
                       .value_or(FloatBoxDock::bottomRight);
    placeCat();
    if (!catHidden_ && !frontDisabled() && cat_) cat_->show();
  } else {
    // Switching off ends what could still act later: the hot key, the recorder, a running answer,
    // the voice and the cat's flight. The window a sidebar pushed aside goes back too, and the box
    // is hidden without a fade.
    unregisterHotKey();
    closeRecorder();
    model_->stop();
    voice_->cancel();
    model_->voice.reset();
    if (flightTimer_) flightTimer_->stop();
    flight_.reset();
    restoreTether();
    hideBoxNow();
    if (cat_) cat_->hide();
  }
  model_->changed();
}

bool FloatBoxController::frontDisabled() const {
  if (disabledApps_.isEmpty()) return false;  // no desktop files read for nothing
  const auto front = active_window();
  return front && programDisabled(disabledApps_, programOfWindow(*front));
}

void FloatBoxController::openBox() {
  if (!enabled_ || box_ == nullptr) return;
  // A box fading out counts as gone: it fades in again and stays.
  const bool shown = box_->isVisible() && !closing_;
  // The program in front is looked up only when the box is not up yet. Once the box has the focus
  // it would find itself there, and a second call would lose the program to give the focus back
  // to.
  if (!shown) {
    const auto front = active_window();
    yieldedPid_.reset();
    frontFrame_.reset();
    // With one of our own windows in front there is no program to return to: no process is
    // remembered, readContext clears the context and no window is tethered.
    if (front && front->pid != QCoreApplication::applicationPid()) {
      yieldedPid_ = front->pid;
      // Taken before the box asks for the focus: a sidebar moves this window aside.
      frontFrame_ = activeWindowFrame();
    }
    readContext();
  }
  model_->form = formForDock(model_->dock);
  // Whether the desktop is composited has to be known before shapeBox, which cuts the window to
  // the card's outline only when it is not.
  view_->setComposited(compositing_manager_running());
  view_->setReduceMotion(desktop_reduces_motion());
  shapeBox();
  if (model_->agents.empty()) model_->requestAgents();
  layoutBox();
  if (!shown) {
    closing_ = false;
    model_->appearance += 1;
    // The opacity is zero before the window is shown, or the full card would flash for a moment
    // before the fade starts.
    box_->setOpacity(0.0);
    fadeBox(1.0, 180, nullptr);
  }
  box_->show();
  box_->raise();
  box_->requestActivate();
  // In a corner the cat stays beside its bubble; in the other docks the box takes its place and
  // closeBox brings it back.
  if (!isCornerDock(model_->dock) && cat_) cat_->hide();
  model_->focusRequest += 1;
  model_->changed();
  // Comes after layoutBox, because the room left for the other window is worked out from the box's
  // own geometry.
  if (model_->form.kind == FloatBoxForm::Kind::sidebar) tetherFrontWindow();
}

void FloatBoxController::fadeBox(double to, int milliseconds, std::function<void()> done) {
  if (fade_ == nullptr) fade_ = new QPropertyAnimation(box_, "opacity", this);
  fade_->stop();
  // Drops the completion of a fade that was interrupted. Without this a fade-in started during a
  // fade-out would end by hiding the box, since the one animation object is used for both.
  fade_->disconnect(this);
  // Starts from the present opacity, so a fade that turns round halfway goes on from there without
  // a jump.
  fade_->setStartValue(box_->opacity());
  fade_->setEndValue(to);
  fade_->setDuration(milliseconds);
  if (done) connect(fade_, &QPropertyAnimation::finished, this, std::move(done));
  fade_->start();
}

void FloatBoxController::hideBoxNow() {
  if (box_ == nullptr) return;
  closing_ = false;
  if (fade_) fade_->stop();
  box_->hide();
  // The opacity goes back to full because revealBox shows the box without a fade; a box hidden
  // halfway through one would otherwise return half transparent or invisible.
  box_->setOpacity(1.0);
}

void FloatBoxController::pasteIntoFront(std::int32_t pid, const QString& text, std::function<void(bool)> done) {
  // A widget without editable text over AT-SPI (a terminal, a plain X
  // field) still takes a paste: the text goes on the clipboard, the front
  // window gets the keyboard back, then Ctrl+V. The box stays up for the
  // notice. The person's clipboard is put back once the program has had
  // time to read the paste, unless something else was copied meanwhile.
  auto* clipboard = QGuiApplication::clipboard();
  // All the refusals come before the clipboard is touched: no process, our own process, no
  // clipboard, or a window that could not be brought to the front.
  if (pid <= 0 || pid == QCoreApplication::applicationPid() || clipboard == nullptr ||
      !activate_window_of_processes({pid}))
    return done(false);
  // The copy is taken before setText, which replaces what the clipboard holds.
  std::shared_ptr<QMimeData> kept = copyOfClipboard(*clipboard);
  clipboard->setText(text);
  QPointer<FloatBoxController> self(this);
  QTimer::singleShot(150, this, [self, text, kept, done = std::move(done)] {
    if (!self) return;
    if (!clip::synthetic_paste()) return done(false);  // the correction stays on the clipboard to paste by hand
    // True means that the paste key was sent, not that the program has taken the text; nothing
    // reports that back.
    done(true);
    QTimer::singleShot(kPasteReadTime, self, [text, kept] {
      auto* clipboard = QGuiApplication::clipboard();
      // A clipboard that no longer holds the correction was filled by someone else in the
      // meantime, and that newer content is kept.
      if (clipboard == nullptr || clipboard->text() != text) return;
      restoreClipboard(*clipboard, kept);
    });
  });
}

void FloatBoxController::tetherFrontWindow() {
  // An earlier window is put back first; otherwise its original frame would be overwritten below
  // and it could not be restored.
  restoreTether();
  if (!yieldedPid_ || box_ == nullptr) return;
  // Prefers the frame taken in openBox before the box asked for the focus, as the active window
  // may be the box itself by now. A full-screen window is not moved.
  const auto front = frontFrame_ ? frontFrame_ : activeWindowFrame();
  if (!front || front->fullScreen) return;
  QScreen* screen = box_->screen() ? box_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const auto frame = tetheredFrame(QRectF(front->frame), model_->form.left, QRectF(box_->geometry()),
                                   QRectF(screen->availableGeometry()));
  if (!frame) return;
  const QRect target = frame->toRect();
  moveWindow(front->window, target);
  tether_ = Tether{front->window, front->frame, target};
  // The window manager may place the window a little differently from what was asked. After 150 ms
  // the real frame is recorded, so that restoreTether compares with where the window truly ended
  // up and not with the request.
  QTimer::singleShot(150, this, [this] {
    if (!tether_) return;
    if (const auto now = windowFrame(tether_->window)) tether_->applied = *now;
  });
}

void FloatBoxController::restoreTether() {
  if (!tether_) return;
  const Tether pushed = *tether_;
  tether_.reset();
  const auto now = windowFrame(pushed.window);
  // The window goes back only if it still stands where it was put. One that the person has moved
  // since, or that no longer exists, is left alone.
  if (now && stillWhereTethered(QRectF(*now), QRectF(pushed.applied))) moveWindow(pushed.window, pushed.original);
}

// Closes the box with a fade and brings the cat back. A voice recording is cancelled, but an
// answer in progress is not stopped here and goes on in the model.
void FloatBoxController::closeBox(bool restoreFocus) {
  restoreTether();
  voice_->cancel();
  model_->voice.reset();
  if (box_ && box_->isVisible()) {
    closing_ = true;
    fadeBox(0.0, 120, [this] {
      // The flag says that the box is still meant to close. openBox and hideBoxNow clear it, so a
      // box that was taken back is not hidden by this late step.
      if (!closing_) return;
      closing_ = false;
      box_->hide();
      box_->setOpacity(1.0);
    });
  }
  if (!catHidden_ && enabled_ && !frontDisabled() && cat_) cat_->show();
  if (restoreFocus && yieldedPid_) activate_window_of_processes({*yieldedPid_});
  // The process is forgotten even when the focus was not given back, so a later close cannot bring
  // forward a program from an earlier opening.
  yieldedPid_.reset();
  model_->changed();
}

void FloatBoxController::toggleBox() {
  if (!enabled_) return;
  // A box fading out is on its way: the key brings it back.
  if (box_ && box_->isVisible() && box_->isActive() && !closing_) {
    closeBox(true);
    return;
  }
  // The hot key is the way back for a hidden cat, so it clears the stored choice as well;
  // otherwise the cat would be gone again at the next start.
  if (catHidden_) {
    catHidden_ = false;
    settings_->write("floatBoxCatHidden", "false");
    if (cat_) cat_->show();
  }
  openBox();
}

void FloatBoxController::hideCat() {
  restoreTether();
  catHidden_ = true;
  settings_->write("floatBoxCatHidden", "true");
  if (cat_) cat_->hide();
  hideBoxNow();
}

void FloatBoxController::showCatMenu(QPoint global) {
  const bool english = model_->english();
  auto text = [english](const QString& en, const QString& zh) { return english ? en : zh; };
  const auto label = hotKeyLabel();
  QMenu menu;
  menu.addAction(text("Open", "展开"), this, [this] { openBox(); });
  menu.addAction(text("Hide (%1 brings it back)", "先藏起来（%1 叫回来）").arg(label), this, [this] { hideCat(); });
  menu.addAction(text("Shortcut: %1…", "快捷键：%1…").arg(label), this, [this] { recordShortcut(); });
  // The front program is read before the menu opens and its key is copied into the action, so the
  // choice applies to the program named in the menu.
  const auto front = active_window();
  const auto program = front ? programOfWindow(*front) : FrontProgram{};
  if (front && !programKey(program).isEmpty() && front->pid != QCoreApplication::applicationPid()) {
    const auto id = programKey(program);
    menu.addAction(text("Stay out of %1", "在「%1」里不出现").arg(programLabel(program)), this, [this, id] {
      if (!disabledApps_.contains(id)) disabledApps_ << id;
      // The list is kept sorted, so the settings and the submenu show the programs in one order,
      // whatever order they were added in.
      disabledApps_.sort();
      Json list = Json::array();
      for (const auto& app : disabledApps_) list.push_back(app.toStdString());
      settings_->write("floatBoxDisabledApps", dump_json(list));
      closeBox(true);
      if (cat_) cat_->hide();
    });
  }
  if (!model_->asked.empty()) {
    menu.addAction(text("Forget asked questions (%1)", "清空常问的问题（%1）").arg(model_->asked.size()), this, [this] {
      model_->asked.clear();
      model_->saveAsked(model_->asked);
      model_->changed();
    });
  }
  if (!disabledApps_.isEmpty()) {
    auto* kept = menu.addMenu(text("Kept out of (%1)", "不出现的应用（%1）").arg(disabledApps_.size()));
    for (const auto& app : disabledApps_) {
      auto* action = kept->addAction(storedProgramLabel(app), this, [this, app] {
        disabledApps_.removeAll(app);
        Json list = Json::array();
        for (const auto& a : disabledApps_) list.push_back(a.toStdString());
        settings_->write("floatBoxDisabledApps", dump_json(list));
        // The cat comes back only if nothing else keeps it away: it is not hidden, the box is not
        // up, and the program in front is not another one on the list.
        if (!catHidden_ && enabled_ && !frontDisabled() && box_ && !box_->isVisible() && cat_) cat_->show();
      });
      action->setCheckable(true);
      action->setChecked(true);
    }
    kept->addSeparator();
    kept->addAction(text("Show in every app again", "恢复在所有应用里出现"), this, [this] {
      disabledApps_.clear();
      settings_->remove("floatBoxDisabledApps");
      // No check of the front program is needed here, since the list has just been emptied.
      if (!catHidden_ && enabled_ && box_ && !box_->isVisible() && cat_) cat_->show();
    });
  }
  // Blocks until the menu is closed, so the menu can live on the stack here, unlike the pop-ups of
  // the view model.
  menu.exec(global);
}

// ---- coordinates: the geometry works with y growing upward ----

QRectF FloatBoxController::toUp(const QRectF& down) const {
  const auto* screen = QGuiApplication::primaryScreen();
  const QRect all = screen ? screen->virtualGeometry() : QRect(0, 0, 1, 1);
  // Example for a desktop with rows 0 to 1079: the flip is 1080, so a cat at y 100 with height 56
  // gets y 924, and flipping again gives 1080 - 924 - 56 = 100. In flipped rectangles y is the
  // lower edge, and y plus height the upper one.
  const double flip = all.top() + all.bottom() + 1;
  return {down.x(), flip - down.y() - down.height(), down.width(), down.height()};
}
QRectF FloatBoxController::toDown(const QRectF& up) const { return toUp(up); }  // the flip is its own inverse
QPointF FloatBoxController::toUp(QPointF down) const { return toUp(QRectF(down, QSizeF(0, 0))).topLeft(); }

// The usable area of the screen under a point, with both in upward coordinates. A point in a gap
// between screens falls back to the primary screen; an empty rectangle comes back when there is no
// screen at all.
QRectF FloatBoxController::visibleUp(QPointF upPoint) const {
  const QPoint down = toUp(upPoint).toPoint();
  QScreen* found = QGuiApplication::screenAt(down);
  if (found == nullptr) found = QGuiApplication::primaryScreen();
  if (found == nullptr) return {};
  return toUp(QRectF(found->availableGeometry()));
}

int FloatBoxController::captureDisplayNumber() const {
  QWindow* window = box_ && box_->isVisible() ? static_cast<QWindow*>(box_) : static_cast<QWindow*>(cat_);
  if (window == nullptr || window->screen() == nullptr) return 1;
  const auto screens = QGuiApplication::screens();
  const auto at = screens.indexOf(window->screen());
  // Displays are counted from 1, in the order Qt lists them; a window on no listed screen counts
  // as the first.
  return at < 0 ? 1 : static_cast<int>(at) + 1;
}

void FloatBoxController::setCatFrame(const QRectF& upFrame) {
  if (cat_ == nullptr) return;
  cat_->setGeometry(toDown(upFrame).toRect());
}

void FloatBoxController::placeCat() {
  const auto* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRectF visible = toUp(QRectF(screen->availableGeometry()));
  // The spot is a pair of fractions of the usable area, measured from its lower left corner. On an
  // area of 1920 by 1080 the default lies at 1536, 216. A stored value that is not an array with
  // two leading numbers leaves the default in place.
  std::array<double, 2> spot{0.8, 0.2};
  if (const auto stored = settings_->read("floatBoxCatSpot")) {
    const auto parsed = parse_json(*stored);
    if (parsed && parsed.value().is_array() && parsed.value().size() >= 2 && parsed.value()[0].is_number() &&
        parsed.value()[1].is_number())
      spot = {parsed.value()[0].get<double>(), parsed.value()[1].get<double>()};
  }
  const QPointF point(visible.x() + visible.width() * spot[0], visible.y() + visible.height() * spot[1]);
  setCatFrame(catFrame(model_->dock, point, visible));
}

void FloatBoxController::saveCatSpot() {
  if (cat_ == nullptr) return;
  const QRectF frame = toUp(QRectF(cat_->geometry()));
  const QRectF visible = visibleUp(frame.center());
  // An area without width or height would divide by zero below; the spot saved before is kept
  // instead.
  if (visible.width() <= 0 || visible.height() <= 0) return;
  settings_->write("floatBoxCatDock", dockRawValue(model_->dock).toStdString());
  // Stored as fractions, so the place carries over to another resolution: x 1536 on a width of
  // 1920 is 0.8, which placeCat turns into 2048 on a width of 2560.
  Json spot = Json::array({(frame.x() - visible.x()) / visible.width(), (frame.y() - visible.y()) / visible.height()});
  settings_->write("floatBoxCatSpot", dump_json(spot));
}

void FloatBoxController::settleCat(FloatBoxDock dock, QPointF origin) {
  model_->dock = dock;
  // 28 is half of the free cat's 56 points, so the cat's centre decides which screen it settles
  // on. The dock is set in the model before this because saveCatSpot writes it from there.
  const QRectF visible = visibleUp(origin + QPointF(28, 28));
  setCatFrame(catFrame(dock, origin, visible));
  saveCatSpot();
  model_->changed();
}

void FloatBoxController::catPressed(QPointF global, double seconds) {
  // A press catches a flying cat: the flight ends where the cat is now, and the drag starts from
  // that position.
  if (flightTimer_) flightTimer_->stop();
  flight_.reset();
  if (cat_ == nullptr) return;
  const QPointF mouse = toUp(global);
  drag_ = Drag{mouse, toUp(QRectF(cat_->geometry())).topLeft(), false, {{mouse, seconds}}};
}

void FloatBoxController::catMoved(QPointF global, double seconds) {
  if (!drag_ || cat_ == nullptr) return;
  const QPointF mouse = toUp(global);
  if (!drag_->moved) {
    // A press becomes a drag only after 3 points of movement. A move of 2 and 2 is about 2.8 long
    // and still counts as a click, which catReleased answers by opening or closing the box.
    if (std::hypot(mouse.x() - drag_->start.x(), mouse.y() - drag_->start.y()) < 3) return;
    model_->dragging = true;
    restoreTether();
    hideBoxNow();
    // A docked cat may have another size. It becomes a free square of 56 centred under the
    // pointer, and the drag is counted from this new origin; with the old start the cat would jump
    // away from the pointer.
    if (model_->dock != FloatBoxDock::free || cat_->width() != 56 || cat_->height() != 56) {
      model_->dock = FloatBoxDock::free;
      const QPointF origin = mouse - QPointF(28, 28);
      setCatFrame(QRectF(origin, QSizeF(56, 56)));
      drag_->start = mouse;
      drag_->origin = origin;
    }
    model_->changed();
  }
  const QRectF visible = visibleUp(mouse);
  QPointF origin = drag_->origin + (mouse - drag_->start);
  // Keeps the whole cat inside the usable area of the pointer's screen: on a width of 1920
  // starting at 0, x stays between 0 and 1864.
  origin.setX(std::clamp(origin.x(), visible.left(), visible.left() + visible.width() - 56));
  origin.setY(std::clamp(origin.y(), visible.top(), visible.top() + visible.height() - 56));
  setCatFrame(QRectF(origin, QSizeF(56, 56)));
  drag_->samples.emplace_back(mouse, seconds);
  // Only the samples of the last 90 ms stay, so the speed at release reflects the final movement
  // and not the whole drag. The sample just added has an age of zero and is kept.
  std::erase_if(drag_->samples, [seconds](const auto& sample) { return seconds - sample.second >= 0.09; });
  drag_->moved = true;
}

void FloatBoxController::catReleased(QPointF, double) {
  if (!drag_ || cat_ == nullptr) return;
  const Drag ended = *drag_;
  drag_.reset();
  if (!ended.moved) {
    if (box_ && box_->isVisible()) closeBox(true);
    else openBox();
    return;
  }
  model_->dragging = false;
  const QRectF frame = toUp(QRectF(cat_->geometry()));
  QPointF velocity;
  if (ended.samples.size() >= 2) {
    const auto& [p0, t0] = ended.samples.front();
    const auto& [p1, t1] = ended.samples.back();
    // Speed in points a second between the oldest and newest sample kept: 60 points in 0.04 s are
    // 1500, above the limit of 1200, and the cat flies. The smallest time of 1 ms avoids a
    // division by zero when two samples share one time.
    velocity = (p1 - p0) / std::max(t1 - t0, 0.001);
  }
  if (std::hypot(velocity.x(), velocity.y()) > 1200) {
    flight_ = FloatBoxFlight{frame.topLeft(), velocity};
    flightTick_ = mediaSeconds();
    flightBounds_ = visibleUp(frame.center());
    // The timer and its connection are made once and reused; a second connection would advance
    // each later flight twice per tick.
    if (flightTimer_ == nullptr) {
      flightTimer_ = new QTimer(this);
      flightTimer_->setInterval(1000 / 120);
      connect(flightTimer_, &QTimer::timeout, this, [this] {
        if (!flight_) {
          flightTimer_->stop();
          return;
        }
        const double now = mediaSeconds();
        // A long pause between two ticks counts as at most a thirtieth of a second, so after a
        // stall of 200 ms the cat moves on by about 33 ms and does not leap across the screen.
        const double dt = std::min(now - flightTick_, 1.0 / 30);
        const auto step = flight_->step(dt, flightBounds_);
        flightTick_ = now;
        setCatFrame(QRectF(flight_->origin, QSizeF(56, 56)));
        if (step.kind == FloatBoxFlight::Step::Kind::moving) return;
        flightTimer_->stop();
        // The position is copied out before the flight is cleared, since settleCat still needs it.
        // A flight that came to rest leaves the cat free; one that ended otherwise takes the dock
        // the step names.
        const auto origin = flight_->origin;
        flight_.reset();
        settleCat(step.kind == FloatBoxFlight::Step::Kind::rest ? FloatBoxDock::free : step.dock, origin);
      });
    }
    flightTimer_->start();
    model_->changed();
    return;
  }
  // A slow release docks the cat if it was dropped near enough to a docking place, and leaves it
  // free where it is otherwise.
  const QRectF visible = visibleUp(frame.center());
  settleCat(dockFor(frame.topLeft(), visible, kDropMargin).value_or(FloatBoxDock::free), frame.topLeft());
}

void FloatBoxController::dragBox(bool ended, QSizeF translation) {
  if (box_ == nullptr || cat_ == nullptr) return;
  if (ended) {
    // The spot is saved only if a drag really took place; an end without a beginning changes
    // nothing.
    if (boxDrag_) {
      boxDrag_.reset();
      saveCatSpot();
    }
    return;
  }
  // The pointer's position on the desktop is used, since the card moves along under the pointer.
  // The translation serves only once, to work back to where the drag began.
  const QPointF mouse = toUp(QPointF(QCursor::pos()));
  if (!boxDrag_) {
    const QRectF card = toUp(QRectF(box_->geometry()));
    // A sidebar, bubble or island turns into a free dialog once it is dragged; the window a
    // sidebar had pushed aside is put back first.
    if (model_->form.kind != FloatBoxForm::Kind::dialog) {
      restoreTether();
      model_->dock = FloatBoxDock::free;
      model_->form = FloatBoxForm::dialog();
      cat_->hide();
    }
    // The translation grows downward and these coordinates upward, hence the plus for y: a pointer
    // at 500, 400 after a move of 10, 5 began at 490, 405. The second point is the card's upper
    // left corner.
    boxDrag_ = BoxDrag{QPointF(mouse.x() - translation.width(), mouse.y() + translation.height()),
                       QPointF(card.left(), card.top() + card.height())};
  }
  const QRectF visible = visibleUp(mouse);
  const double x = std::min(visible.left() + visible.width() - 56,
                            std::max(visible.left(), mouse.x() - boxDrag_->start.x() + boxDrag_->card.x()));
  const double top = std::min(visible.top() + visible.height(),
                              std::max(visible.top() + 56, mouse.y() - boxDrag_->start.y() + boxDrag_->card.y()));
  // The drag moves the cat's frame, not the box: its top is set level with the card's, and
  // layoutBox then places the card by it. The limits above keep this 56-point square inside the
  // usable area.
  setCatFrame(QRectF(x, top - 56, 56, 56));
  layoutBox();
}

// Places the card from the form, the content's height and the cat's frame. It is called after
// model changes and when the root's implicit height changes, so it must give the same result when
// nothing has changed.
void FloatBoxController::layoutBox() {
  if (box_ == nullptr || cat_ == nullptr) return;
  const QRectF catUp = toUp(QRectF(cat_->geometry()));
  const QRectF visible = visibleUp(catUp.center());
  double height = box_->rootObject() ? box_->rootObject()->implicitHeight() : 90;
  double width = formWidth(model_->form);
  // A sidebar fills the usable height of the screen whatever its content needs.
  if (model_->form.kind == FloatBoxForm::Kind::sidebar) height = visible.height();
  // Content that has not been laid out yet reports no height; the old geometry stays until the
  // change of the implicit height calls this again.
  if (height <= 0) return;
  // Sizes are rounded up, so a content height of 90.2 gets 91 and its last row is not cut off.
  const QRectF card = boxFrame(model_->form, std::ceil(width), std::ceil(height), catUp, visible);
  const QRect target = toDown(card).toRect();
  // An unchanged frame is not set again, which keeps the resize and the height signal from calling
  // each other without end.
  if (box_->geometry() != target) box_->setGeometry(target);
  shapeBox();
}

// Without a compositing manager the window's see-through parts would show
// black: the window is cut to the card's outline (the X shape), as the
// recording bar is. Under one, the card's own edge does it.
void FloatBoxController::shapeBox() {
  if (box_ == nullptr) return;
  // An empty region means no mask, so a box that was cut earlier becomes whole again once a
  // compositing manager runs.
  QRegion mask;
  if (!view_->composited()) {
    const QPainterPath outline = floatBoxOutline(cardShape(model_->form), QRectF(QPointF(0, 0), box_->size()));
    mask = QRegion(outline.toFillPolygon().toPolygon());
  }
  if (box_->mask() != mask) box_->setMask(mask);
}

void FloatBoxController::readContext() {
  if (!yieldedPid_) {
    model_->context.reset();
    return;
  }
  const auto pid = static_cast<std::int32_t>(*yieldedPid_);
  // Read here on the calling thread, before openBox shows the box and takes the focus; in the task
  // it might already be the box.
  const auto front = active_window();
  QPointer<FloatBoxController> self(this);
  // The task gets its own copy of the factory, as it must not reach into the controller from
  // another thread.
  auto make = makeTree;
  QThreadPool::globalInstance()->start([self, pid, front, make] {
    // The program by its desktop name where a desktop file names it.
    QString app;
    if (front) {
      app = programOfWindow(*front).name;
      if (app.isEmpty()) app = front->wmClass;
    }
    auto tree = make();
    auto context = readFrontContext(*tree, pid, app, kContextCharacterLimit);
    QMetaObject::invokeMethod(qApp, [self, context] {
      if (!self) return;
      self->model_->context = context;
      // A newly read context starts with both the window and the selection in use; switches turned
      // off for an earlier program do not carry over.
      self->model_->useWindow = true;
      self->model_->useSelection = true;
      self->model_->changed();
    });
  });
}

void FloatBoxController::captureScreen(std::function<void()> completion) {
  if (model_->capturing) return;
  const int display = captureDisplayNumber();
  // Taken before the capture starts. The guarded pointers below turn null if the controller or the
  // screen goes away while the capture is under way.
  QScreen* boxScreen = box_ && box_->isVisible() ? box_->screen() : (cat_ ? cat_->screen() : nullptr);
  model_->capturing = true;
  model_->notice.reset();
  model_->changed();
  QPointer<FloatBoxController> self(this);
  QPointer<QScreen> wanted(boxScreen);
  // The window that was in front when the box opened: its text is read first.
  std::optional<QRect> front;
  if (frontFrame_ && !frontFrame_->fullScreen) front = frontFrame_->frame;
  zarp::capture::captureDisplays(
      {}, [self, display, wanted, completion, front](std::vector<zarp::capture::CaptureFrozen> frozen) {
        if (!self) return;
        if (frozen.empty()) {
          self->finishCapture(std::nullopt, nullptr);
          return;
        }
        // The first picture is the fallback; it is replaced by the one of the box's screen if that
        // is among those captured.
        const auto* chosen = &frozen.front();
        for (const auto& pair : frozen)
          if (pair.screen == wanted) chosen = &pair;
        const QImage picture = chosen->image;
        std::optional<QRect> first;
        if (front && chosen->screen) {
          // The X server's frame is in device pixels, the screen's in points.
          const double ratio = chosen->screen->devicePixelRatio();
          // With a ratio of 2, a frame at 200, 100 of 800 by 600 device pixels becomes 100, 50 of
          // 400 by 300 points. The result is rounded outward, so no edge of the window is lost.
          const QRect points(QRectF(QPointF(front->topLeft()) / ratio, QSizeF(front->size()) / ratio).toAlignedRect());
          first = framePixelsInPicture(points, chosen->frame, picture.size());
        }
        QThreadPool::globalInstance()->start([self, picture, display, completion, first] {
          auto shot = makeShot(picture, display, std::chrono::milliseconds(5000), first);
          QMetaObject::invokeMethod(qApp, [self, shot, completion] {
            if (self) self->finishCapture(shot, completion);
          });
        });
      });
}

// The common end of the screen, region and recording captures. A shot becomes the pending
// attachment in place of an earlier one; without a shot the pending one stays and a notice is set.
void FloatBoxController::finishCapture(std::optional<FloatBoxShot> shot, std::function<void()> completion) {
  model_->capturing = false;
  const bool attached = shot.has_value();
  if (attached) {
    model_->pending = std::move(shot);
  } else {
    model_->notice = model_->english() ? QStringLiteral("The screenshot didn't work. Please try again.")
                                       : QStringLiteral("截图没有成功，再试一次吧。");
    model_->noticeAction = nullptr;
  }
  revealBox();
  model_->changed();
  // Runs only with a picture attached, so a step waiting for the capture does not go ahead without
  // one. It comes last, when the model already holds the shot and the box is back.
  if (attached && completion) completion();
}

void FloatBoxController::revealBox() {
  // The place is worked out before the window is shown, so the box does not appear at its old
  // position and then jump.
  layoutBox();
  if (box_) {
    box_->show();
    box_->raise();
    box_->requestActivate();
  }
  if (!isCornerDock(model_->dock) && cat_) cat_->hide();
  model_->focusRequest += 1;
}

}  // namespace zarp::native_island::floatbox
