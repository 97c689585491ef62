/*
 * Records clipboard copies into a store and writes stored entries back, on request followed by
 * synthetic paste keys. A change notice only raises a counter and starts a one-shot timer; tick
 * compares the counters, start_read fetches the data, and read_done filters it, builds a capture
 * and adds it to the store. Writes go the other way: payloads come from the store, become one
 * QMimeData, and set_both_selections levels the counters so that the write is not read back. The
 * counters and flags have no lock: the reader thread touches only the shared cancel flag and posts
 * its result to this object's thread. After stop neither timer starts again and a late result is
 * dropped.
 */
#include "clipboard/clipboard_controller.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "clipboard/clip_file_list.h"
#include "clipboard/clip_open.h"
#include "zarp/base/fs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zarp::clip {

namespace {

// The length is passed explicitly, so zero bytes inside pictures or other binary data do not cut
// the copy short.
std::string bytes_of(const QByteArray& data) { return std::string(data.constData(), static_cast<size_t>(data.size())); }

// Seconds with a millisecond fraction: 1500 ms gives 1.5. Used when the options bring no clock of
// their own.
double wall_clock_now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

namespace {

// The first of these that the owner offers is the copy's text.
constexpr const char* kTextTargets[] = {"UTF8_STRING", kPlainType, "text/plain", "STRING"};
// Kept as they come, in this order.
constexpr const char* kKeptTargets[] = {kRtfType, kHtmlType, kPngType};

bool offers(const std::vector<std::string>& offered, std::string_view type) {
  return std::find(offered.begin(), offered.end(), type) != offered.end();
}

// Null means the type was not read at all; a type read with no bytes gives a pointer to an empty
// string, and callers tell the two apart. The pointer leads into `read` and holds only while that
// vector is unchanged.
const std::string* data_of(const std::vector<Representation>& read, std::string_view type) {
  for (const Representation& rep : read)
    if (rep.first == type) return &rep.second;
  return nullptr;
}

}  // namespace

// Also handed to the reader thread as its filter, so it must stay free of shared state. For an
// owner offering UTF8_STRING, text/plain, kHtmlType, kPngType and kTiffType it returns
// UTF8_STRING, kHtmlType and kPngType: one text form, and no TIFF beside a PNG.
std::vector<std::string> wanted_types(const std::vector<std::string>& offered) {
  std::vector<std::string> out;
  // Nothing of a copy that is never recorded is read (the hint decides later).
  if (skip_reason(offered, std::nullopt, std::nullopt)) return out;
  // Read along with the content because skip_reason needs its value, not just its presence;
  // read_done makes that second check.
  if (offers(offered, kPasswordHintType)) out.emplace_back(kPasswordHintType);
  for (const char* type : kTextTargets)
    if (offers(offered, type)) {
      // One text form is enough, since read_capture stores whichever it finds under kPlainType;
      // the break keeps the same text from being transferred several times.
      out.emplace_back(type);
      break;
    }
  for (const char* type : kKeptTargets)
    if (offers(offered, type)) out.emplace_back(type);
  // TIFF is a fallback that read_capture converts to PNG, so it is fetched only when no PNG is
  // offered.
  if (!offers(offered, kPngType) && offers(offered, kTiffType)) out.emplace_back(kTiffType);
  for (const char* type : {kUriListType, kGnomeFilesType})
    if (offers(offered, type)) out.emplace_back(type);
  return out;
}

// Files win over everything else: as soon as one file URL is found, the pictures, RTF and HTML of
// the same copy are left out. Otherwise the text, the kept types and a converted TIFF are
// gathered, and none is returned when nothing usable remains.
std::optional<ClipCapture> read_capture(const std::vector<Representation>& read) {
  ClipCapture capture;
  std::optional<std::string> text;
  for (const char* type : kTextTargets)
    if (const std::string* bytes = data_of(read, type)) {
      // STRING is Latin-1; the others are UTF-8 (ill-formed bytes replaced).
      const QString decoded = std::string_view(type) == "STRING"
                                  ? QString::fromLatin1(bytes->data(), static_cast<qsizetype>(bytes->size()))
                                  : QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
      // Decoding and encoding again leaves valid UTF-8 whatever the source was: the Latin-1 byte
      // E9 of a STRING becomes the two bytes C3 A9.
      text = decoded.toStdString();
      break;
    }
  if (const std::string* list = data_of(read, kUriListType)) capture.urls = file_urls_of_uri_list(*list);
  // The GNOME form is consulted only when the URI list is missing or names no file, so files
  // offered in both forms are not listed twice.
  if (capture.urls.empty())
    if (const std::string* list = data_of(read, kGnomeFilesType)) capture.urls = file_urls_of_gnome_files(*list);
  if (!capture.urls.empty()) {
    capture.reps = file_list_reps(capture.urls, text);
    capture.string = text;
    return capture;
  }
  if (text) {
    capture.reps.emplace_back(kPlainType, *text);
    capture.string = text;
  }
  // A type that was offered but came back empty is dropped here, so it cannot make an otherwise
  // empty copy count as a capture.
  for (const char* type : kKeptTargets)
    if (const std::string* bytes = data_of(read, type); bytes != nullptr && !bytes->empty())
      capture.reps.emplace_back(type, *bytes);
  if (const std::string* tiff = data_of(read, kTiffType)) {
    // A picture offered as TIFF only is kept as PNG; the TIFF is not stored.
    QImage image;
    // A TIFF that does not decode adds nothing; the copy is then recorded by its other types, or
    // not at all if it has none.
    if (image.loadFromData(reinterpret_cast<const uchar*>(tiff->data()), static_cast<int>(tiff->size()), "TIFF")) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (image.save(&buffer, "PNG")) capture.reps.emplace_back(kPngType, bytes_of(png));
    }
  }
  if (capture.reps.empty()) return std::nullopt;
  return capture;
}

// The caller owns the result until it is handed to the clipboard. Text goes through setText so
// that Qt offers it under its usual text formats, while other types keep their stored name and
// bytes.
QMimeData* write_back_data(const std::vector<Representation>& reps, bool plain_only) {
  auto* data = new QMimeData;
  for (const Representation& rep : reps) {
    if (plain_only && rep.first != kPlainType) continue;
    const QByteArray bytes(rep.second.data(), static_cast<qsizetype>(rep.second.size()));
    if (rep.first == kPlainType) data->setText(QString::fromUtf8(bytes));
    else data->setData(QString::fromStdString(rep.first), bytes);
  }
  // Added even for plain text: the marker is a type with no bytes, recognised by its name among
  // the offered targets.
  data->setData(QString::fromStdString(own_write_type()), QByteArray());
  return data;
}

// A file entry is rebuilt from its URLs, so `reps` may be empty for it; any other entry, or one
// without URLs, is written from `reps` alone.
QMimeData* write_back_data(const ClipEntry& entry, const std::vector<Representation>& reps, bool plain_only) {
  if (entry.kind != ClipKind::file || entry.urls.empty()) return write_back_data(reps, plain_only);
  const std::string* stored = data_of(reps, kPlainType);
  const auto files = file_list_reps(entry.urls, stored ? std::optional<std::string>(*stored) : std::nullopt);
  if (!plain_only) return write_back_data(files, false);
  // The stored text comes before the paths, so a file copy that carried its own text pastes that
  // text again.
  return write_back_data({{kPlainType, stored ? *stored : file_paths_text(entry.urls)}}, true);
}

namespace {

bool textual(ClipKind kind) {
  return kind == ClipKind::text || kind == ClipKind::link || kind == ClipKind::color || kind == ClipKind::secret;
}

// An entry's part of a joined text: its text, a file list's paths, else none.
std::optional<std::string> text_part(const ClipEntry& entry, const std::vector<Representation>& reps) {
  // The round trip through QString replaces ill-formed bytes, so one bad part cannot make the
  // whole joined text invalid UTF-8.
  if (const std::string* text = data_of(reps, kPlainType)) return QString::fromUtf8(*text).toStdString();
  if (entry.kind == ClipKind::file && !entry.urls.empty()) return file_paths_text(entry.urls);
  return std::nullopt;
}

}  // namespace

// One pass gathers three things: the joined text, the URLs of all file entries and the first
// picture. What is written then depends on the kinds: text alone, or the files, picture and text
// side by side as separate types of one item.
QMimeData* joined_write_back_data(const std::vector<std::pair<ClipEntry, std::vector<Representation>>>& items,
                                  bool plain_only) {
  std::string joined;
  bool first = true;
  std::vector<std::string> urls;
  // Points into `items`, which outlives its use here; the picture's bytes are copied only if they
  // are written.
  const std::vector<Representation>* picture = nullptr;
  for (const auto& [entry, reps] : items) {
    if (auto part = text_part(entry, reps)) {
      // The flag, not the emptiness of `joined`, decides on the separator: an empty text followed
      // by "b" gives a line feed and "b", keeping the empty line. Entries without a text part,
      // such as a picture, leave no blank line.
      joined += (std::exchange(first, false) ? "" : "\n") + *part;
    }
    if (entry.kind == ClipKind::file) urls.insert(urls.end(), entry.urls.begin(), entry.urls.end());
    if (entry.kind == ClipKind::image && picture == nullptr) picture = &reps;
  }
  const bool all_textual =
      std::all_of(items.begin(), items.end(), [](const auto& item) { return textual(item.first.kind); });
  if (plain_only || all_textual) return write_back_data({{kPlainType, joined}}, true);
  // The X clipboard holds one item: the files as one list, the first picture,
  // and the joined text for programs that take only text.
  std::vector<Representation> out;
  // The list's own plain text is left out because the paths are already part of the joined text,
  // and a second kPlainType would compete with it.
  if (!urls.empty())
    for (Representation& rep : file_list_reps(urls, std::nullopt))
      if (rep.first != kPlainType) out.push_back(std::move(rep));
  if (picture != nullptr)
    for (const Representation& rep : *picture)
      if (rep.first == kPngType) out.push_back(rep);
  out.emplace_back(kPlainType, joined);
  return write_back_data(out, false);
}

// Compares the whole name, ignoring case: "XTerm" becomes "xterm" and gives shift_insert, while
// "xterm-custom" matches nothing and gets control_v. New list entries must be in lower case or
// they can never match.
PasteKeys paste_keys_for(const std::string& wm_class) {
  static const char* const kShiftInsert[] = {"xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode"};
  // Holds desktop-file ids beside window classes, since the front program's identifier may be
  // either.
  static const char* const kControlShiftV[] = {"gnome-terminal",
                                               "gnome-terminal-server",
                                               "org.gnome.terminal",
                                               "org.gnome.console",
                                               "kgx",
                                               "ptyxis",
                                               "konsole",
                                               "org.kde.konsole",
                                               "yakuake",
                                               "xfce4-terminal",
                                               "terminator",
                                               "tilix",
                                               "com.gexperts.tilix",
                                               "kitty",
                                               "alacritty",
                                               "wezterm",
                                               "org.wezfurlong.wezterm",
                                               "foot",
                                               "st",
                                               "st-256color",
                                               "lxterminal",
                                               "mate-terminal",
                                               "qterminal",
                                               "sakura",
                                               "terminology",
                                               "guake",
                                               "tilda",
                                               "cool-retro-term",
                                               "deepin-terminal",
                                               "ghostty",
                                               "com.mitchellh.ghostty",
                                               "contour",
                                               "blackbox",
                                               "terminal"};
  const QString name = QString::fromStdString(wm_class).toLower();
  for (const char* known : kShiftInsert)
    if (name == QLatin1String(known)) return PasteKeys::shift_insert;
  for (const char* known : kControlShiftV)
    if (name == QLatin1String(known)) return PasteKeys::control_shift_v;
  return PasteKeys::control_v;
}

// Opens a connection of its own and climbs from the focused window towards the root, because
// toolkits often give the focus to an inner window without a WM_CLASS. Gives none when nothing has
// the focus, when the focus follows the pointer, or when the root is reached without a class.
std::optional<FrontApp> focused_front_app() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  Window window = 0;
  int revert = 0;
  XGetInputFocus(display, &window, &revert);
  std::optional<FrontApp> found;
  const Window root = DefaultRootWindow(display);
  while (window != 0 && window != PointerRoot && window != root && !found) {
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, window, &hint) != 0) {
      // The class string is copied into the result before Xlib's strings are freed below. It
      // serves as both name and id.
      if (hint.res_class != nullptr) found = FrontApp{hint.res_class, hint.res_class};
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
      if (found) break;
    }
    Window parent_root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &parent_root, &parent, &children, &count) == 0) break;
    // Only the parent is wanted, but XQueryTree also allocates the list of children, which the
    // caller must free.
    if (children != nullptr) XFree(children);
    window = parent;
  }
  XCloseDisplay(display);
  return found;
}

bool synthetic_paste_available() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  const bool available = XTestQueryExtension(display, &event, &error, &major, &minor);
  XCloseDisplay(display);
  return available;
}

// True means that the events were sent, not that the window acted on them. They go to whatever has
// the keyboard focus when the server handles them.
bool synthetic_paste(PasteKeys keys) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  bool done = false;
  if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::vector<KeySym> held;
    KeySym key = XK_v;
    switch (keys) {
      case PasteKeys::control_v: held = {XK_Control_L}; break;
      case PasteKeys::control_shift_v: held = {XK_Control_L, XK_Shift_L}; break;
      case PasteKeys::shift_insert:
        held = {XK_Shift_L};
        key = XK_Insert;
        break;
    }
    std::vector<KeyCode> codes;
    for (KeySym sym : held) codes.push_back(XKeysymToKeycode(display, sym));
    const KeyCode main = XKeysymToKeycode(display, key);
    // Keycode 0 means that the current keyboard map has no key for a keysym. All keys are resolved
    // before the first event, so a missing one sends nothing rather than part of the combination.
    if (main != 0 && std::find(codes.begin(), codes.end(), KeyCode(0)) == codes.end()) {
      for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, main, True, CurrentTime);
      XTestFakeKeyEvent(display, main, False, CurrentTime);
      // Modifiers are released in reverse order and after the main key: Control, Shift and V go
      // down, then V, Shift and Control come up. A press without its release would leave the key
      // held for the whole desktop.
      for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
      XFlush(display);
      done = true;
    }
  }
  XCloseDisplay(display);
  return done;
}

ClipboardController::ClipboardController(std::filesystem::path dir, ControllerOptions options)
    : options_(std::move(options)), store_(std::make_unique<ClipStore>(std::move(dir), options_.debounce_ms)) {
  // The clock, the retention and the owned folder are all set before the first prune, which
  // depends on them.
  if (!options_.now) options_.now = wall_clock_now;
  store_->set_retention_seconds(options_.retention ? options_.retention() : options_.retention_seconds);
  store_->set_owned_folder(options_.owned_files);
  store_->prune(options_.now());
  if (auto* clipboard = QGuiApplication::clipboard()) {
    // Both counters start at 0, so what is on the clipboard at the start is not recorded; the
    // first notice after this connection is the first copy looked at.
    changes_ = connect(clipboard, &QClipboard::dataChanged, this, [this] {
      ++change_count_;
      look_soon();
    });
  }
  // No poll: a resting clipboard wakes nothing. The look is queued even for
  // our own writes, whose notice comes inside setMimeData, before the write
  // is marked as ours.
  timer_.setSingleShot(true);
  timer_.setInterval(options_.tick_ms);
  connect(&timer_, &QTimer::timeout, this, &ClipboardController::tick);
  expiry_.setSingleShot(true);
  connect(&expiry_, &QTimer::timeout, this, &ClipboardController::tick);
  schedule_expiry();
}

// With the default 500 ms, notices at 0, 200 and 400 ms lead to one look at 500 ms, which reads
// what is on the clipboard then. Restarting the timer each time would let a steady stream of
// copies postpone the look without end.
void ClipboardController::look_soon() {
  // Not restarted by a later notice: a burst of copies is looked at once.
  if (!stopped_ && !timer_.isActive()) timer_.start();
}

// Sleeps until the nearest of three moments: the next expiry, the end of a timed pause, or one
// minute from now. Starting the timer again replaces the earlier wait, so this may be called at
// any change.
void ClipboardController::schedule_expiry() {
  if (stopped_) return;
  // Entries pinned or unpinned in the shelf change what expires next without
  // telling the watcher; a look once a minute at most catches those.
  constexpr double kLongestSleep = 60;
  const double now = options_.now();
  double wait = kLongestSleep;
  if (const auto next = store_->next_expiry()) wait = std::min(wait, *next - now);
  if (paused_ && paused_until_) wait = std::min(wait, *paused_until_ - now);
  // Not sooner than the old poll's half second: an entry at its limit to the
  // millisecond is dropped at the next look, not looked at in a spin.
  constexpr double kShortestSleep = 0.5;
  // Rounded up so that the timer does not fire just before the moment it waits for. An expiry 10.2
  // s away gives 10200 ms, one already past gives 500 ms, and none at all gives 60000 ms.
  expiry_.start(static_cast<int>(std::ceil(std::clamp(wait, kShortestSleep, kLongestSleep) * 1000)));
}

ClipboardController::~ClipboardController() { stop(); }

bool ClipboardController::paused() const { return paused_; }

// Replaces the end time of an earlier pause. Ticks go on, so old entries still expire, and a read
// already under way is discarded when it reports back.
void ClipboardController::pause(std::optional<double> until) {
  paused_ = true;
  paused_until_ = until;
  schedule_expiry();
}

void ClipboardController::resume() {
  paused_ = false;
  paused_until_.reset();
  // What was copied during the pause stays unrecorded.
  last_seen_ = change_count_;
}

// Serves both timers. A timed pause is ended first, so the copies made during it are counted as
// seen before the change check; pruning runs even while paused.
void ClipboardController::tick() {
  const double now = options_.now();
  if (paused_ && paused_until_ && now >= *paused_until_) resume();
  if (store_->prune(now)) emit entriesChanged();
  schedule_expiry();
  // A change seen during a read is read once that read is done.
  if (change_count_ == last_seen_ || reading_) return;
  // Marked as seen only past the check for a running read. Were it set earlier, a change arriving
  // during that read would be lost.
  last_seen_ = change_count_;
  if (change_count_ == own_count_ || paused_) return;
  // Read off this thread, this process's own copies too (a recognised
  // text is recorded; our marked writes are skipped by their marker): this
  // thread stays free to answer the reader.
  start_read();
}

// Where the clipboard is not the X server's (another Qt platform, no
// display): Qt's own reading, on this thread, as that platform offers it.
std::optional<SelectionRead> read_through_qt() {
  // Fills the same SelectionRead as the X reader, so read_done treats both alike.
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard == nullptr ? nullptr : clipboard->mimeData();
  if (data == nullptr) return std::nullopt;
  SelectionRead read;
  read.owned = true;
  for (const QString& format : data->formats()) read.targets.push_back(format.toStdString());
  if (data->hasText() && !offers(read.targets, kPlainType)) read.targets.emplace_back(kPlainType);
  // The limit covers the sum of all types read, not each one. Two types of 60 % of the limit each
  // are refused together, and the first, already stored, is dropped too.
  std::size_t total = 0;
  for (const std::string& type : wanted_types(read.targets)) {
    const QByteArray bytes = type == kPlainType ? data->text().toUtf8() : data->data(QString::fromStdString(type));
    if (bytes.isEmpty()) continue;
    total += static_cast<std::size_t>(bytes.size());
    if (total > static_cast<std::size_t>(kMaxCaptureBytes)) {
      read.too_large = true;
      read.data.clear();
      return read;
    }
    read.data.emplace_back(type, bytes_of(bytes));
  }
  return read;
}

// Off X11 everything happens before this returns, read_done included. On X11 it returns at once,
// and reading_ stays true until the posted result arrives.
void ClipboardController::start_read() {
  reading_ = true;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    const std::optional<FrontApp> front = options_.front_app ? options_.front_app() : std::nullopt;
    read_done(read_through_qt(), front, options_.now());
    return;
  }
  if (reader_.joinable()) reader_.join();  // the last one has posted its result and ends
  // The front program and the time are taken before the read, so a slow owner does not shift the
  // entry to a later moment or to a window focused since.
  const std::optional<FrontApp> front = options_.front_app ? options_.front_app() : std::nullopt;
  const double when = options_.now();
  // The old thread must have been joined by now: assigning to a std::thread that is still joinable
  // ends the program. The cancel flag is captured as a shared pointer, so the thread holds its own
  // share of it.
  reader_ = std::thread([this, cancel = cancel_, front, when] {
    SelectionAsk ask;
    ask.wanted = wanted_types;
    ask.limit = static_cast<std::size_t>(kMaxCaptureBytes);
    ask.cancelled = cancel.get();
    std::optional<SelectionRead> read = read_selection(ask);
    if (cancel->load()) return;
    // Queued to this object; stop() joins this thread first, so it exists.
    QMetaObject::invokeMethod(
        this, [this, read = std::move(read), front, when]() mutable { read_done(std::move(read), front, when); },
        Qt::QueuedConnection);
  });
}

// Runs on this object's thread for both ways of reading. A copy is dropped when recording was
// paused or stopped meanwhile, when the read failed, or when nobody owned the selection; an
// oversized one is only announced.
void ClipboardController::read_done(std::optional<SelectionRead> read, std::optional<FrontApp> front, double when) {
  reading_ = false;
  // A change noticed during the read, and the prune after an entry came in.
  look_soon();
  if (stopped_ || paused_ || !read || !read->owned) return;
  if (read->too_large) {
    emit copyTooLarge();
    return;
  }
  std::optional<std::string> hint;
  // Surrounding white space, such as a closing line feed, is trimmed so that it does not alter the
  // hint's value.
  if (const std::string* bytes = data_of(read->data, kPasswordHintType))
    hint = QByteArray::fromStdString(*bytes).trimmed().toStdString();
  // The second check knows more than the one in wanted_types: the hint's value and the front
  // program's id. It must come before the store sees the data.
  if (skip_reason(read->targets, hint, front ? std::optional<std::string>(front->id) : std::nullopt)) return;
  auto capture = read_capture(read->data);
  if (!capture) return;
  if (store_->add(*capture, front ? front->name : "", front ? front->id : "", when)) emit entriesChanged();
}

// Takes over `data`, which the caller must not use afterwards. Callers check first that there is a
// clipboard.
void ClipboardController::set_both_selections(QMimeData* data, bool primary_too) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (primary_too && clipboard->supportsSelection()) {
    // The same data, owned twice (Qt takes ownership of each copy).
    auto* copy = new QMimeData;
    // Copied before the original is handed over below, and by format, so the own-write marker goes
    // along to the primary selection.
    for (const QString& format : data->formats()) copy->setData(format, data->data(format));
    clipboard->setMimeData(copy, QClipboard::Selection);
  }
  clipboard->setMimeData(data);
  // Our own write: seen, and never recorded as a new copy.
  own_count_ = last_seen_ = change_count_;
}

void ClipboardController::copy(const std::string& id, bool plain_only, CopyDone done) {
  copy_many({id}, plain_only, std::move(done));
}

void ClipboardController::copy_many(const std::vector<std::string>& ids, bool plain_only, CopyDone done) {
  write_entries(ids, plain_only, false, std::move(done));
}

// All or nothing: one unknown id, or one entry whose payload is gone, and the clipboard stays as
// it was. The checks up front answer at once; after them the answer comes from the payload
// callback.
void ClipboardController::write_entries(const std::vector<std::string>& ids, bool plain_only, bool primary_too,
                                        CopyDone done) {
  auto answer = [&done](bool written) {
    if (done) done(written);
  };
  if (QGuiApplication::clipboard() == nullptr || ids.empty()) return answer(false);
  // Copies, not references: the store may change or drop entries before the payloads arrive.
  std::vector<ClipEntry> entries;
  for (const std::string& id : ids)
    for (const ClipEntry& e : store_->entries())
      if (e.id == id) {
        entries.push_back(e);
        break;
      }
  if (entries.size() != ids.size()) return answer(false);
  QPointer<ClipboardController> self(this);
  store_->read_payloads(entries, [self, entries, ids, plain_only, primary_too,
                                  done = std::move(done)](std::vector<std::vector<Representation>> payloads) {
    auto answer = [&done](bool written) {
      if (done) done(written);
    };
    // When the controller is gone by the time the payloads arrive, nothing is written and `done`
    // is not called.
    if (!self) return;
    std::vector<std::pair<ClipEntry, std::vector<Representation>>> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // A file entry can do without a payload because write_back_data rebuilds it from its URLs.
      const bool files = entries[i].kind == ClipKind::file && !entries[i].urls.empty();
      if (payloads[i].empty() && !files) return answer(false);  // its payload is gone: nothing to write
      items.emplace_back(entries[i], std::move(payloads[i]));
    }
    QMimeData* data = items.size() == 1 ? write_back_data(items.front().first, items.front().second, plain_only)
                                        : joined_write_back_data(items, plain_only);
    self->set_both_selections(data, primary_too);
    // Touched last to first, so the first ends up newest (one removed
    // meanwhile stays removed).
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) self->store_->touch(*it, self->options_.now());
    emit self->entriesChanged();
    answer(true);
  });
}

// Touches neither the store nor the shelf: the data goes to the clipboard only and no signal is
// sent.
bool ClipboardController::write_own(const std::vector<Representation>& reps) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || reps.empty()) return false;
  set_both_selections(write_back_data(reps, false), false);
  return true;
}

// Passes no representations, so the entry must be a file entry with URLs; from any other kind only
// the marker would reach the clipboard.
bool ClipboardController::write_own_entry(const ClipEntry& entry) {
  if (QGuiApplication::clipboard() == nullptr) return false;
  set_both_selections(write_back_data(entry, {}, false), false);
  return true;
}

// Goes straight into the store without passing through the clipboard, so neither a pause nor the
// checks in read_done apply. False means that the store did not take it, and then no signal is
// sent.
bool ClipboardController::deliver_capture(const ClipCapture& capture, const std::string& app) {
  if (!store_->add(capture, app, ZARP_APP_IDENTIFIER, options_.now())) return false;
  emit entriesChanged();
  return true;
}

// Links and files are answered before this returns, a picture later. `entry` points into the store
// and is used only before returning; the callbacks hold copies of the name and of `done`, and none
// holds the controller.
void ClipboardController::open(const std::string& id, const std::string& title, CopyDone done) {
  const ClipEntry* entry = nullptr;
  for (const ClipEntry& e : store_->entries())
    if (e.id == id) entry = &e;
  auto answer = [done](bool opened) {
    if (done) done(opened);
  };
  if (entry == nullptr) return answer(false);
  switch (entry->kind) {
    case ClipKind::image: {
      // The picture is read on the store's writer and its copy written on a
      // worker: a large one holds neither the shelf nor the program.
      const std::string name = open_file_name(title, entry->id);
      store_->read_payloads({*entry}, [answer, name](std::vector<std::vector<Representation>> read) {
        QThreadPool::globalInstance()->start([answer, name, reps = std::move(read.front())] {
          std::optional<std::filesystem::path> copy;
          // Only the first PNG is tried. Without one, or when the folder or the file cannot be
          // made, `copy` stays empty and the answer is false.
          for (const Representation& rep : reps) {
            if (rep.first != kPngType) continue;
            auto runtime = private_runtime_dir(ZARP_APP_IDENTIFIER);
            if (!runtime.ok()) break;
            if (auto written = write_open_copy(*runtime, name, rep.second); written.ok()) copy = *written;
            break;
          }
          // Back to the application's thread, where the desktop is asked to open the file and
          // `done` is called. Posting to the application object rather than to the controller lets
          // the answer arrive even if the controller has gone.
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [answer, copy] {
                answer(copy && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(copy->string()))));
              },
              Qt::QueuedConnection);
        });
      });
      return;
    }
    case ClipKind::link: {
      const QString address = QString::fromStdString(entry->preview).trimmed();
      // The stored preview is opened only if it passes is_link; otherwise the answer is false and
      // the desktop is not asked.
      return answer(is_link(address) && QDesktopServices::openUrl(QUrl(address)));
    }
    case ClipKind::file: {
      bool any = false;
      for (const std::string& url : entry->urls) {
        const QUrl parsed(QString::fromStdString(url));
        // Each local file is tried even after one has opened, because |= does not short-circuit.
        // If one of three opens, the answer is true; URLs that are not local are passed over.
        if (parsed.isValid() && parsed.isLocalFile()) any |= QDesktopServices::openUrl(parsed);
      }
      return answer(any);
    }
    default: return answer(false);
  }
}

// Without a known front program the keys fall back to Control+V.
PasteKeys ClipboardController::front_paste_keys() const {
  const std::optional<FrontApp> front = options_.front_app ? options_.front_app() : std::nullopt;
  return front ? paste_keys_for(front->id) : PasteKeys::control_v;
}

void ClipboardController::paste(const std::string& id, bool plain_only, CopyDone done) {
  paste_many({id}, plain_only, std::move(done));
}

// The keys are chosen before the write because they decide whether the primary selection is
// written too, and the same choice is sent afterwards. They are sent only once the write has
// succeeded; `done` may still get false with the clipboard already changed, for instance without
// XTest.
void ClipboardController::paste_many(const std::vector<std::string>& ids, bool plain_only, CopyDone done) {
  const PasteKeys keys = front_paste_keys();
  // xterm's Shift+Insert pastes the primary selection: it gets the entry too.
  write_entries(ids, plain_only, keys == PasteKeys::shift_insert, [keys, done = std::move(done)](bool written) {
    const bool pasted = written && synthetic_paste(keys);
    if (done) done(pasted);
  });
}

// May be called more than once; the destructor calls it too. stopped_ is set first so that neither
// timer can be started again, the reader is told to cancel before it is joined, and the store is
// shut down last, when no reader is left.
void ClipboardController::stop() {
  if (stopped_) return;
  stopped_ = true;
  timer_.stop();
  expiry_.stop();
  cancel_->store(true);
  if (reader_.joinable()) reader_.join();
  disconnect(changes_);
  store_->shut_down();
}

}  // namespace zarp::clip
