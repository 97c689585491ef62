// The running clipboard history of one folder: it watches the X11 clipboard
// (the change count grows with every QClipboard::dataChanged, which Qt's X11
// platform raises from the server's XFixes selection-owner notices; a change
// is looked at `tick_ms` after its notice, so copies inside that time give
// one entry, and nothing wakes the watcher while the clipboard rests), reads each new copy on a worker thread over its
// own X connection (selection_reader.h: never waiting on another program
// on the GUI thread, a copy over the size limit refused unread), records it
// into its store, writes entries back with the own-write marker, pastes
// them into the window in front with a synthetic key (XTest: Ctrl+V, or the
// paste key of a terminal) and pauses recording on request.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "clipboard/clip_store.h"
#include "clipboard/selection_reader.h"

class QMimeData;

namespace zarp::clip {

// The program whose window is in front: a display name and an identifier
// (the desktop-file id or the X11 window class).
struct FrontApp {
  std::string name, id;
};

struct ControllerOptions {
  int tick_ms = 500;  // from a change notice to the look at the clipboard
  int debounce_ms = 1000;
  double retention_seconds = 2592000;  // retention_seconds_for the stored days
  // The person's current choice, read each time a controller starts (after a
  // scope change or the history off and on); retention_seconds without it.
  std::function<double()> retention;
  // The folder of our own files that entries name (recordings): they go
  // with their entries.
  std::filesystem::path owned_files;
  std::function<std::optional<FrontApp>()> front_app;
  std::function<double()> now;  // seconds since 1970
};

// The types to read of what the owner offers, in the order kept.
std::vector<std::string> wanted_types(const std::vector<std::string>& offered);
// What one reading of the clipboard yields (none: nothing to record). A list
// of files is kept in the forms file managers take (clip_file_list.h).
std::optional<ClipCapture> read_capture(const std::vector<Representation>& read);
// The data that writes `reps` back, marked as our own; only the text when
// `plain_only`. A file entry is written from its `urls` as file managers
// write a file list (its stored text kept), as its paths when `plain_only`.
QMimeData* write_back_data(const ClipEntry& entry, const std::vector<Representation>& reps, bool plain_only);
QMimeData* write_back_data(const std::vector<Representation>& reps, bool plain_only);
// Several entries as one item: textual ones (or any, when `plain_only`) as
// their texts joined by a line feed (a file list as its paths); with files or
// a picture among them the files as one list, the first picture and the
// joined text (the X clipboard holds one item of each type).
QMimeData* joined_write_back_data(const std::vector<std::pair<ClipEntry, std::vector<Representation>>>& items,
                                  bool plain_only);

// The keys that paste in the program in front: terminals take
// Control+Shift+V, xterm and rxvt Shift+Insert (of the primary selection,
// which a paste into them also sets), the others Control+V.
enum class PasteKeys { control_v, control_shift_v, shift_insert };
PasteKeys paste_keys_for(const std::string& wm_class);
// The program whose window has the keyboard focus, by its WM_CLASS class
// (the focused window or the nearest parent that has one): where no window
// manager names an active window.
std::optional<FrontApp> focused_front_app();
// Whether this display takes synthetic keys (XTest).
bool synthetic_paste_available();
// The keys through XTest, the keycodes from the keysyms. False without XTest.
bool synthetic_paste(PasteKeys keys = PasteKeys::control_v);

class ClipboardController : public QObject {
  Q_OBJECT
 public:
  ClipboardController(std::filesystem::path dir, ControllerOptions options);
  ~ClipboardController() override;

  ClipStore& store() { return *store_; }
  const std::filesystem::path& dir() const { return store_->dir(); }

  void tick();
  // Told whether the entries were written (or, for a paste, written and
  // the paste keys sent).
  using CopyDone = std::function<void(bool)>;
  // Puts the entry on the clipboard (our own write, not recorded again) and
  // moves it to the front. Its payload is read on the store's writer thread,
  // never on this one: the write and `done` follow when it is in, in the
  // order asked. An entry removed meanwhile is still written (it was read
  // before its files went) and is not brought back.
  void copy(const std::string& id, bool plain_only, CopyDone done = {});
  // Writes `reps` to the clipboard as our own (marked, never recorded).
  bool write_own(const std::vector<Representation>& reps);
  // Writes an entry not in the history (a new recording) as its copy would.
  bool write_own_entry(const ClipEntry& entry);
  // A finished screen capture becomes an entry of `app` (a picture as its
  // PNG, a recording as its file), from this program.
  bool deliver_capture(const ClipCapture& capture, const std::string& app);
  // copy (copy_many for several), then the paste keys of the window in front.
  void paste(const std::string& id, bool plain_only, CopyDone done = {});
  void paste_many(const std::vector<std::string>& ids, bool plain_only, CopyDone done = {});
  // Several entries written as one: texts joined into one text, file lists
  // into one list (pictures: the first); true when something was written.
  void copy_many(const std::vector<std::string>& ids, bool plain_only, CopyDone done = {});
  // The paste keys of the program in front now.
  PasteKeys front_paste_keys() const;
  // The entry with the desktop's default program: a picture as a private
  // copy named from `title` (read and written off the GUI thread), a link's
  // address, a file list's files; `done` learns whether it opened.
  void open(const std::string& id, const std::string& title, CopyDone done = {});
  // No recording until `until` (seconds since 1970), or until resumed when none.
  void pause(std::optional<double> until);
  void resume();
  bool paused() const;
  // The stop order: the timers, then the store's pending save and its writer.
  void stop();

 signals:
  void entriesChanged();
  // A copy over the size limit was left unrecorded.
  void copyTooLarge();

 private:
  ControllerOptions options_;
  std::unique_ptr<ClipStore> store_;
  QTimer timer_;   // a change notice's look, once
  QTimer expiry_;  // the next entry to expire or the timed pause's end
  QMetaObject::Connection changes_;
  void look_soon();
  void schedule_expiry();
  void start_read();
  void read_done(std::optional<SelectionRead> read, std::optional<FrontApp> front, double when);
  void set_both_selections(QMimeData* data, bool primary_too);

  unsigned long change_count_ = 0, last_seen_ = 0, own_count_ = 0;
  // One read at a time, on its own thread; a change seen meanwhile reads again.
  std::thread reader_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  bool reading_ = false;
  // `primary_too`: the write owns the primary selection as well.
  void write_entries(const std::vector<std::string>& ids, bool plain_only, bool primary_too, CopyDone done);
  bool paused_ = false;
  std::optional<double> paused_until_;
  bool stopped_ = false;
};

}  // namespace zarp::clip
