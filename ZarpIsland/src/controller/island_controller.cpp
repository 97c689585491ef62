/*
 * Keeps the island's window, drawn body and window shape in step with the model and its
 * preferences. A size change reported by the model reaches applyLayout, which works out the body's
 * target, sizes the window through placePanel, starts the movement in updateShell and cuts the
 * window's shapes in updateMask. While settleWork_ runs, the window and its shapes stay large
 * enough for both the old and the new body; settleShell then trims them to the target. The QML
 * views read the resulting state through context properties and are told of changes by signals.
 * Hover, leave and hot key events only ask the model to open or collapse, and the layout follows
 * from there.
 */
#include "controller/island_controller.h"

#include "panels/tray_items/island_menu_bar.h"
#include "sound/island_audio.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QScreen>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

#include "agents/hub/agent_state_report.h"
#include "controller/agents_host.h"
#include "controller/hot_key_x11.h"
#include "controller/island_outline.h"
#include "controller/probe.h"
#include "controller/x11_windows.h"
#include "model/agents_view.h"
#include "model/settings_store.h"
#include "shared/desktop_motion.h"
#include "shared/island_pieces.h"
#include "shared/shell_motion.h"
#include "shared/texts.h"
#include "shared/window_shape.h"
#include "views/offline_engine.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

constexpr double kPeekWidth = 340;

// The gap in the middle of the compact bar (where a camera housing would
// be): a native setting beside the preferences, in points.
constexpr const char* kNotchWidthKey = "ZarpIsland.notchWidth";
constexpr double kDefaultNotchWidth = 150;
// Room kept below the expanded body.
constexpr int kBottomRoom = 12;

// Falls back to kDefaultNotchWidth when the key is missing, does not parse or lies outside 0 to
// 400. Both ends count as valid: "0" gives 0 and "400" gives 400, while "-5", "500" and "nan" all
// give 150.
double stored_notch_width() {
  SettingsStore store(SettingsStore::default_path());
  if (auto text = store.read(kNotchWidthKey)) {
    bool ok = false;
    const double width = QString::fromStdString(*text).toDouble(&ok);
    if (ok && width >= 0 && width <= 400) return width;
  }
  return kDefaultNotchWidth;
}

}  // namespace

IslandController::IslandController(ZarpHostCallback callback)
    : model_(std::make_unique<IslandModel>(callback, std::make_unique<SettingsStore>(SettingsStore::default_path()))),
      notchWidth_(stored_notch_width()) {
  uptime_.start();
  model_->setHost(this);
  model_->setNotchWidth(notchWidth_);
  // applyLayout returns at once while view_ is null, so a size change reported before the window
  // is made does no harm.
  model_->sizeChanged = [this] {
    applyLayout();
    focusMapIfNeeded();
  };
  modifierHold_.allowed = [this] {
    return model_->isOpen() && model_->pref().flag("enabled") && view_ && view_->isActive();
  };
  modifierHold_.changed = [this](bool shown) { model_->setShowsTabShortcuts(shown); };
  // Each of the three timers fires once per start, so whoever wants another check has to start it
  // again.
  hoverWork_.setSingleShot(true);
  leaveWork_.setSingleShot(true);
  settleWork_.setSingleShot(true);
  connect(&settleWork_, &QTimer::timeout, this, [this] { settleShell(); });
  // The conditions are tested when the delay ends, not when it begins, because the island may have
  // been opened or a preference switched off in the meantime.
  connect(&hoverWork_, &QTimer::timeout, this, [this] {
    if (model_->isOpen() || !model_->pref().flag("enabled") || !model_->pref().flag("hover")) return;
    // Holding Control keeps the island closed under a resting pointer.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) return;
    model_->openIsland(false);
  });
  // Tested again at the end of the delay, as for hovering. A return here does not restart the
  // timer, so an island kept open by the pointer or a busy tray item needs a new start of
  // leaveWork_ before it can collapse by itself.
  connect(&leaveWork_, &QTimer::timeout, this, [this] {
    if (!model_->isOpen() || model_->isPinned() || !model_->pref().flag("autoCollapse")) return;
    if (pointerOverBody()) return;
    // A drag or move of a tray item keeps the island open.
    if (IslandMenuBar::shared().isBusy()) return;
    model_->collapseIsland();
  });

  register_island_view_types();
  // The spring's value is the share of the way covered: 0 is the start, 1 the target, and a value
  // above 1 overshoots. From a width of 246 to 646, a value of 0.5 draws 446 and 1.1 draws 686.
  // Size and expansion use the same value, so they stay in step.
  connect(&spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double s = value.toDouble();
    shown_ = shownFrom_ + (bodySize_ - shownFrom_) * s;
    shownExpansion_ = shownExpansionFrom_ + ((expanded_ ? 1 : 0) - shownExpansionFrom_) * s;
    emit motionChanged();
  });
  connect(&hoverSpring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hoverScale_ = hoverScaleFrom_ + (hoverTarget_ - hoverScaleFrom_) * value.toDouble();
    emit hoverMotionChanged();
  });
  // The window's shapes hold the larger body while it shrinks back.
  connect(&hoverSpring_, &QAbstractAnimation::finished, this, [this] {
    hoverScaleFrom_ = hoverScale_;
    updateMask();
  });
  connect(model_.get(), &IslandModel::changed, this, [this] { updateHoverScale(); });
  view_ = new QQuickView;
  keep_engine_offline(*view_->engine());
  // Under a compositing manager the window is translucent, so the body's
  // shadow shows around it; without one only the body is drawn. Decided
  // once, before the window exists.
  compositing_ = QGuiApplication::platformName() == QLatin1String("xcb") && compositing_manager_running();
  if (compositing_) {
    QSurfaceFormat format = view_->format();
    // An X11 window's visual is fixed when the window is created, so the alpha channel has to be
    // requested before show() or winId() creates it.
    format.setAlphaBufferSize(8);
    view_->setFormat(format);
  }
  view_->setTitle("Zarp Island");
  // The window starts out refusing the keyboard, so showing or raising it does not take focus from
  // the program in use. focusIslandWindow lifts this when the island needs keys.
  view_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  view_->setColor(Qt::transparent);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  // The context properties go in before setSource, because the QML bindings are first evaluated
  // during the load. The context holds plain pointers and does not own the objects, so the view
  // has to be deleted before the model and the tabs; the destructor sees to that.
  view_->rootContext()->setContextProperty("island", model_.get());
  view_->rootContext()->setContextProperty("controller", this);
  focusTab_ = std::make_unique<FocusTab>(*model_);
  view_->rootContext()->setContextProperty("focusTab", focusTab_.get());
  journalTab_ = std::make_unique<JournalTab>(*model_);
  journalTab_->setFonts(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), fixedFontFamily());
  view_->rootContext()->setContextProperty("journalTab", journalTab_.get());
  catTab_ = std::make_unique<CatTab>(*model_);
  view_->rootContext()->setContextProperty("catTab", catTab_.get());
  calendarTab_ = std::make_unique<CalendarTab>(*model_);
  view_->rootContext()->setContextProperty("calendarTab", calendarTab_.get());
  // This callback captures the controller but is stored in a shared object, so the destructor has
  // to replace it.
  IslandMenuBar::shared().english = [this] { return model_->english(); };
  menuBarTab_ = std::make_unique<MenuBarTab>(*model_, IslandMenuBar::shared());
  view_->rootContext()->setContextProperty("menuBarTab", menuBarTab_.get());
  setUpGitBoard();
  setUpAgents();
  setUpKeepAwake();
  view_->setSource(QUrl("qrc:/island/IslandView.qml"));
  probe_ = StateProbe::from_environment(*this);

  // Handled on the next turn of the loop, outside the X event dispatch.
  hotKey_ = std::make_unique<X11HotKey>([this](int id) {
    // Posting with this as the context object also drops a call that is still queued when the
    // controller is destroyed.
    if (id == X11HotKey::kIslandToggle)
      QMetaObject::invokeMethod(
          this, [this] { toggleFromHotKey(); }, Qt::QueuedConnection);
  });
  setUpCardKeys();
  applyLayout();
  // Has to run before hotKeyNoticeDue_ is set below, since it decides the hotKeyTaken flag copied
  // there.
  registerHotKey();
  // Told once, in the front end's language, when the first snapshot brings it.
  hotKeyNoticeDue_ = model_->hotKeyTaken();
  // The island never docks in a menu bar on this desktop: the core hears so
  // once, at start.
  model_->sendRaw(R"({"action":"dock","menuBar":false})");
}

IslandController::~IslandController() {
  // Teardown, in order: timers and pending work, the hot key, the window.
  tearDownAgents();
  // Replaces the callback that captured this with one that needs no controller.
  IslandMenuBar::shared().english = [] { return islandEnglish(); };
  // The model is a member and so outlives this body. Cutting its host and size callback first
  // keeps it from calling into a controller whose window is already gone.
  model_->setHost(nullptr);
  model_->sizeChanged = nullptr;
  gitView_->detachPanel();
  IslandGitBoard::shared().forgetHost(gitHost_.get());
  settleWork_.stop();
  hoverWork_.stop();
  leaveWork_.stop();
  hotKey_.reset();
  cardKeys_.reset();
  probe_.reset();
  if (view_) {
    // The view is deleted here by hand, while the model and tabs its QML refers to still exist;
    // they are destroyed with the members after this body.
    view_->close();
    delete view_;
    view_ = nullptr;
  }
}

// Stays on the screen named in screenName_ for as long as it is connected, even if the pointer
// moves to another. When no screen has that name, the one under the pointer is chosen, or else the
// primary one, and its name is remembered. Returns null only when there is no screen to choose,
// and callers must test for that.
QScreen* IslandController::islandScreen() {
  const auto screens = QGuiApplication::screens();
  for (QScreen* screen : screens)
    if (screen->name() == screenName_) return screen;
  QScreen* chosen = QGuiApplication::screenAt(QCursor::pos());
  if (chosen == nullptr) chosen = QGuiApplication::primaryScreen();
  if (chosen != nullptr) screenName_ = chosen->name();
  return chosen;
}

double IslandController::sideWidth() const { return model_->compactSideWidth(); }

void IslandController::applyLayout() {
  QScreen* screen = islandScreen();
  if (screen == nullptr || view_ == nullptr) return;
  const QRect frame = screen->geometry();
  const auto& pref = model_->pref();
  const bool open = model_->isOpen();
  compactHeight_ = kCompactHeight;
  const double compactWidth = std::max(kCompactMinWidth, notchWidth_ + 2 * sideWidth());
  // A shown event reminder adds its row to the closed island, wide enough
  // for a title beside its countdown and start.
  const bool peek = !open && model_->eventPeek().has_value();
  // A reminder only ever widens the closed bar: a compact width of 300 becomes 340, while one of
  // 400 stays 400. The open width comes straight from the preference.
  const double width = open ? pref.number("width") : peek ? std::max(compactWidth, kPeekWidth) : compactWidth;
  double height = compactHeight_ + (peek ? kEventPeekRowHeight : 0);
  // This branch uses menuBarTab_ and agents_ without testing them, so both must exist before an
  // open island is laid out.
  if (open) {
    ExpandedHeightInput in;
    in.tab = model_->tab();
    in.message = !model_->message().empty();
    in.contentHeight = model_->contentHeight();
    in.contentHeightTab = model_->contentHeightTab();
    in.catChatOpen = model_->catChatOpen();
    in.swap = model_->swapOpen();
    in.help = model_->help();
    in.timer = model_->snapshot().timer.has_value();
    in.phase = model_->phase();
    in.gitPanelHeight = IslandGitBoard::shared().panelHeight();
    in.menuBarPanelHeight = menuBarTab_->panelHeight();
    // The launcher's composer sits above the list while it is open.
    in.agentPanelHeight = agents_->agentPanelHeight(launcher_ && launcher_->open ? kComposerHeight : 0);
    // The body is capped by the available height less the bottom room: with 1000 available it is
    // at most 988, however tall the content. Position, in contrast, uses the full screen geometry,
    // so the body hangs from the very top edge.
    height = std::min<double>(screen->availableGeometry().height() - kBottomRoom, expanded_height(in));
  }
  // The window works in whole pixels, so the target is rounded up and never cuts off a fraction of
  // the body; updateShell still gets the exact size. On a screen 1920 wide starting at 0, a width
  // of 246 puts the left edge at 837.
  const int w = static_cast<int>(std::ceil(width));
  const int h = static_cast<int>(std::ceil(height));
  bodyTarget_ = QRect(frame.x() + (frame.width() - w) / 2, frame.y(), w, h);
  // The window is made large enough before the body starts to move. With exact false it may gain
  // height but not lose it, as a taller body may still be drawn.
  placePanel(screen, false, h);
  updateShell(open, QSizeF(width, height));
  if (pref.flag("enabled")) {
    if (!view_->isVisible()) view_->show();
    // Not over the island's own open menu, which a change meanwhile (a
    // session's event, the heartbeat) would otherwise bury.
    if (!contextMenuOpen_) view_->raise();
  } else {
    view_->hide();
  }
  // Comes last because it depends on the window's geometry from placePanel and on expanded_ and
  // the settle timer from updateShell.
  updateMask();
}

// Sizes the window for the largest body the springs can draw, not just for the target, so an
// overshoot is not clipped. With exact true the height may also shrink, which is right only once
// the movement is over.
void IslandController::placePanel(QScreen* screen, bool exact, int bodyHeight) {
  const QRect frame = screen->geometry();
  const double compact = std::max(kCompactMinWidth, notchWidth_ + 2 * sideWidth());
  // The compact body may grow under the pointer, overshooting on the spring.
  const double g = spring_overshoot(model_->pref().number("openDamping"));
  // The overshoot share g applies to the growth and not to the whole scale: a hoverScale of 1.05
  // with g at 0.1 gives 1 + 0.05 * 1.1 = 1.055.
  const double hovered = 1 + (model_->pref().number("hoverScale") - 1) * (1 + g);
  const double widest = std::max(compact * hovered, model_->pref().number("width"));
  // The height overshoots by g times the distance travelled from the compact bar. A body of 430
  // over a bar of 30 with g at 0.1 needs 430 + 40, plus 2 spare, so 472, unless the hovered bar is
  // taller.
  int room = static_cast<int>(
      std::ceil(std::max(bodyHeight + g * (bodyHeight - compactHeight_), compactHeight_ * hovered) + 2));
  if (!exact) room = std::max(room, panelBodyHeight_);
  panelBodyHeight_ = room;
  // Halving, rounding up and doubling gives an even width, so a change of width moves both edges
  // by the same whole number of pixels and the centre stays put. A raw 683 becomes 684.
  const int panelWidth = static_cast<int>(std::ceil((widest + (widest - compact) * g) * 0.5)) * 2;
  const int m = static_cast<int>(kShadowBleed);
  // The shadow's margin is added left, right and below but not above, since the window sits
  // against the top edge. A change to the side margin must be matched in x, or the body goes off
  // centre.
  const QRect geometry(frame.x() + (frame.width() - panelWidth) / 2 - m, frame.y(), panelWidth + 2 * m,
                       panelBodyHeight_ + m);
  if (view_->geometry() != geometry) view_->setGeometry(geometry);
}

void IslandController::updateShell(bool expanded, QSizeF size) {
  // Repeated layouts with the same result stop here, so they neither restart the spring nor signal
  // the views. shellLaidOut_ lets the first call through even if its size equals the initial one.
  if (expanded_ == expanded && bodySize_ == size && shellLaidOut_) return;
  const auto& pref = model_->pref();
  // The first layout jumps into place, as there is no earlier body to move from.
  animate_ = shellLaidOut_ && !reduceMotion();
  shellLaidOut_ = true;
  const bool formChanged = expanded_ != expanded;
  const QSizeF old = bodySize_;
  bodySize_ = size;
  expanded_ = expanded;
  // A mere change of size within one form leaves both flags alone, so the content does not play
  // its reveal again.
  if (!animate_ || formChanged) {
    contentShown_ = expanded;
    compactShown_ = !expanded;
  }
  emit shellChanged();
  moveShown(animate_);
  updateHoverScale();
  // Growth within the same form leaves a running settle alone, so a series of growing contents
  // cannot keep postponing it. From 640 by 300, a change to 640 by 340 keeps the timer, while 640
  // by 260 restarts it.
  if (animate_ && !formChanged && size.width() >= old.width() && size.height() >= old.height() &&
      settleWork_.isActive())
    return;
  // Stopped before settleShell is called directly below: an active timer would make updateMask
  // keep the old body in the union.
  settleWork_.stop();
  if (!animate_) {
    settleShell();
    return;
  }
  const double spring = expanded ? pref.number("openSpring") : pref.number("closeSpring");
  const double damping = expanded ? pref.number("openDamping") : pref.number("closeDamping");
  const double content = expanded ? pref.number("contentDelay") + pref.number("contentIn") : pref.number("contentOut");
  // Preferences are in seconds and the timer in milliseconds. The longer of the two movements
  // counts: a spring settling in 0.6 s with content taking 0.25 s gives 600.
  settleWork_.start(static_cast<int>(1000 * std::max(spring_settle_time(spring, damping), content)));
  // closing() is true only while settleWork_ runs, so the signal sent above came too early for it
  // and the views have to be told again.
  if (!expanded_) emit shellChanged();  // closing has begun
}

// The drawn body follows the target on the opening or closing spring, or
// jumps there without animation.
void IslandController::moveShown(bool animated) {
  spring_.stop();
  const double expansion = expanded_ ? 1 : 0;
  if (!animated) {
    shown_ = bodySize_, shownExpansion_ = expansion;
    emit motionChanged();
    return;
  }
  const auto& pref = model_->pref();
  spring_.setSpring(expanded_ ? pref.number("openSpring") : pref.number("closeSpring"),
                    expanded_ ? pref.number("openDamping") : pref.number("closeDamping"));
  // Starts from what is drawn now, not from the old target. If the island is closed while its
  // expansion has reached 0.6, it shrinks from 0.6 without first jumping to 1.
  shownFrom_ = shown_, shownExpansionFrom_ = shownExpansion_;
  spring_.start();
}

void IslandController::ringBell() { QApplication::beep(); }

bool IslandController::reduceMotion() const { return model_->pref().flag("reduceMotion") || desktop_reduces_motion(); }

QString IslandController::fixedFontFamily() const {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// The views pick these values by key, so a key renamed here, or in the other maps below, fails
// only when the QML runs and not at build time.
QVariantMap IslandController::shadowLook(bool expanded, bool hovering, bool light) const {
  const IslandShadowStyle style = shell_shadow(expanded, hovering, light);
  return {{"opacity", style.opacity},
          {"radius", style.radius},
          {"y", style.y},
          {"kernel", shadow_blur_kernel(style.radius)}};
}

QVariantMap IslandController::revealLook(bool contentShown, bool closing, bool reduce) const {
  const auto& pref = model_->pref();
  const IslandRevealVisual look =
      shell_reveal(contentShown, closing, pref.number("contentScale"), pref.number("exitBlur"), reduce);
  return {{"opacity", look.opacity}, {"scale", look.scale}, {"blur", look.blur}};
}

QVariantMap IslandController::buttonLook(bool primary, bool pressed, bool light, int fontPt, bool reduce) const {
  // The shared function takes light before pressed and reduce before the font size, unlike this
  // method. Swapped flags would still compile, so the order needs care.
  const IslandButtonLook look = island_button_look(primary, light, pressed, reduce, fontPt);
  return {{"fill", look.fill},        {"text", look.text},     {"fontPt", look.fontPt}, {"semibold", look.semibold},
          {"padding", look.paddingH}, {"height", look.height}, {"radius", look.radius}, {"scale", look.scale}};
}

QStringList IslandController::clockParts(const QString& clock) const {
  const ClockParts parts = split_clock(clock);
  return {parts.head, parts.tail};
}

QPointF IslandController::riderOffset(QPointF compact, QPointF expanded, double p, double h) const {
  return shell_rider_offset(compact, expanded, p, h);
}

QVariantMap IslandController::ridingCat(double panelWidth, double notchWidth, double sideWidth, bool expanded,
                                        bool headerHasAgentsTab, bool compactGlyphIsCat) const {
  // The same formula as in applyLayout and placePanel. It has to change together with them, or the
  // compact anchor no longer matches the bar's real width.
  const double compactWidth = std::max(kCompactMinWidth, notchWidth + 2 * sideWidth);
  const RiderAnchors anchors = riding_cat_anchors(panelWidth, notchWidth, compactWidth, compactHeight_);
  return {{"compact", anchors.compact},
          {"expanded", anchors.expanded},
          {"shown", riding_cat_shown(expanded, headerHasAgentsTab, compactGlyphIsCat)}};
}

double IslandController::headerSlideOffset(double compactX, double expandedX, double p, double h) const {
  return header_slide_offset(compactX, expandedX, p, h);
}

QPointF IslandController::tabSlideOffset(QPointF compact, QPointF expanded, bool inCompactRow, double p,
                                         double h) const {
  return tab_slide_offset(TabSlot{compact, expanded}, inCompactRow, p, h);
}

// Reached with settleWork_ inactive, either after its single shot or after updateShell stopped it.
// So placePanel may shrink the window, updateMask takes the new body alone, and closing() reads
// false when the views are signalled. The window is placed first because the mask is measured from
// its corner.
void IslandController::settleShell() {
  if (QScreen* screen = islandScreen()) placePanel(screen, true, bodyTarget_.height());
  maskRect_ = QRect();
  updateMask();
  emit shellChanged();  // closing is over
}

// The window takes the pointer only where the body is; it is drawn there
// too, and under a compositing manager also where the body's shadow falls.
// While the body animates, the shapes cover both the old and the new body.
void IslandController::updateMask() {
  if (view_ == nullptr) return;
  // bodyTarget_ is in screen coordinates and a mask in window coordinates. A body at x 837 in a
  // window at x 600 gets its shape at 237.
  const QRect body = bodyTarget_.translated(-view_->geometry().topLeft());
  maskRect_ = settleWork_.isActive() ? maskRect_.united(body) : body;
  const IslandWindowShape shape = island_window_shape(maskRect_, expanded_, maskHoverScale(), compositing_,
                                                      model_->pref().number("width"), QRect(QPoint(), view_->size()));
  const WId window = view_->winId();
  // A newly created native window carries none of the shapes given to the old one, so the
  // remembered ones are dropped. An empty optional differs from every region, which makes both
  // shapes get applied below.
  if (window != appliedWindow_) {
    appliedWindow_ = window;
    appliedDrawn_.reset();
    appliedInput_.reset();
  }
  if (appliedDrawn_ != shape.drawn) {
    view_->setMask(shape.drawn);
    appliedDrawn_ = shape.drawn;
  }
  if (appliedInput_ != shape.input) {
    set_window_input_shape(window, shape.input);
    appliedInput_ = shape.input;
  }
}

void IslandController::focusIslandWindow() {
  if (!model_->isOpen() || !model_->pref().flag("enabled")) return;
  // The flag has to go before requestActivate, which Qt refuses for a window that does not accept
  // focus.
  view_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  view_->requestActivate();
}

void IslandController::applyPreferencesToServices() {
  cancelHoverWork();
  // The agents' parts may not be set up yet. agents_ answers for hub_ too, which is used untested
  // and so must exist whenever agents_ does; remoteHosts_ is optional and has its own test.
  if (agents_) {
    hub_->setGuard(model_->pref().flag("agentDangerGuard"));
    // Switched-off approvals leave every waiting agent to ask in its own window.
    if (!model_->pref().flag("enabled") || !model_->pref().flag("agentApprovals")) agents_->dismissAllRequests();
    if (remoteHosts_) remoteHosts_->syncSSHTunnels(false);
    agents_->statusColorOverrides =
        parseAgentStatusColors(QString::fromStdString(model_->pref().text("agentStatusColors")));
    pushAgentCatSessions();
  }
  // Also shows or hides the window when "enabled" has changed.
  applyLayout();
  registerHotKey();
}

// No audio output on this desktop build: cues are not played.
// `force` is the settings' preview: it sounds even with sounds off, as the
// done cue in the vibe voicing when that is the tone.
void IslandController::playTone(bool force, double hertz) {
  const auto& pref = model_->pref();
  const double volume = pref.number("volume");
  // force overrides the sound switch but not the volume: at 0 the preview is silent as well.
  if ((!force && !pref.flag("sound")) || volume <= 0) return;
  const std::string tone = pref.text("tone");
  if (force && tone == "vibe") {
    islandAudio().play(IslandCue::done, true, volume);
    return;
  }
  // The pitch counts only here; the forced vibe preview above ignores hertz.
  islandAudio().playTone(tone != "soft", hertz, volume);
}

void IslandController::playCue(IslandCue cue) {
  const auto& pref = model_->pref();
  const double volume = pref.number("volume");
  if (!pref.flag("sound") || volume <= 0) return;
  islandAudio().play(cue, pref.text("tone") == "vibe", volume);
}

void IslandController::greetOnStartup(bool onlyOnce) {
  if (!model_->pref().flag("enabled")) return;
  if (onlyOnce && greeted_) return;
  // Marked before the sound preferences are looked at, so a greeting that stayed silent still
  // counts and a later onlyOnce call plays nothing. While the island is disabled the mark is not
  // set, and a call after enabling can still greet.
  greeted_ = true;
  const auto& pref = model_->pref();
  if (pref.flag("sound") && pref.flag("startupMusic") && pref.number("volume") > 0)
    islandAudio().playStartup(pref.number("volume"));
}

void IslandController::openSettings() {
  model_->collapseIsland();
  model_->sendRaw(R"({"action":"open-settings"})");
}

void IslandController::registerHotKey() {
  const auto& pref = model_->pref();
  // Releasing the old key and clearing the flag come first, so each early return below leaves no
  // stale grab and no false report of a taken key. This also lets the method be called again after
  // every change of preferences.
  hotKey_->release(X11HotKey::kIslandToggle);
  model_->setHotKeyTaken(false);
  // Without X11 (a Wayland session) there is no global key to grab.
  if (!pref.flag("enabled") || !pref.flag("globalKey") || !X11HotKey::available()) return;
  const std::int64_t code = pref.integer("globalKeyCode");
  const std::int64_t modifiers = pref.integer("globalKeyModifiers");
  // The stored values are checked at 64 bits, before the casts below narrow them to int.
  if (!is_valid_hot_key(code, modifiers)) return;
  if (hotKey_->grab(X11HotKey::kIslandToggle, static_cast<int>(code), static_cast<int>(modifiers))) return;
  model_->setHotKeyTaken(true);
  const bool english = model_->english();
  const std::string label = hot_key_label(code, modifiers);
  // The key's label stands between two pieces of the English text but opens the other one, which
  // has no piece before it.
  model_->setFailure(english ? errors::kHotKeyTakenBefore.en + label + errors::kHotKeyTakenAfter.en
                             : label + errors::kHotKeyTakenAfter.zh);
}

void IslandController::snapshotApplied() {
  if (probe_) probe_->snapshotApplied();
  if (!hotKeyNoticeDue_) return;
  // Cleared before the call is queued, so further snapshots arriving meanwhile do not post a
  // second notice.
  hotKeyNoticeDue_ = false;
  // After the snapshot is applied, so that its language is the notice's.
  QMetaObject::invokeMethod(
      this, [this] { postHotKeyNotice(); }, Qt::QueuedConnection);
}

void IslandController::postHotKeyNotice() {
  // Tested again because the key may have been registered successfully, or switched off, between
  // the start and this queued call.
  if (!model_->hotKeyTaken()) return;
  const auto& pref = model_->pref();
  const bool english = model_->english();
  const std::string label = hot_key_label(pref.integer("globalKeyCode"), pref.integer("globalKeyModifiers"));
  // Built through the JSON type rather than by joining strings, so that the label and the
  // translated texts are escaped properly.
  model_->sendRaw(dump_json(Json{{"action", "hot-key-unavailable"},
                                 {"title", errors::kHotKeyNoticeTitle.pick(english)},
                                 {"body", label + errors::kHotKeyNoticeAfter.pick(english)}}));
}

void IslandController::toggleFromHotKey() {
  // The open state is read when the queued call runs, not when the key was pressed, so each press
  // acts on the state the previous one left.
  if (model_->isOpen()) model_->collapseIsland();
  else model_->openIsland(true);
}

}  // namespace zarp::native_island
