// The running clipboard history of one folder: it watches the X11 clipboard
// through Qt (the change count grows with every QClipboard::dataChanged and
// is looked at every half second), records new copies into its store, writes
// entries back with the own-write marker, pastes them into the window in
// front with a synthetic Ctrl+V (XTest) and pauses recording on request.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/clip_store.h"

class QMimeData;

namespace zarp::clip {

// The program whose window is in front: a display name and an identifier
// (the desktop-file id or the X11 window class).
struct FrontApp {
  std::string name, id;
};

struct ControllerOptions {
  int tick_ms = 500;
  int debounce_ms = 1000;
  double retention_seconds = 2592000;  // retention_seconds_for the stored days
  std::function<std::optional<FrontApp>()> front_app;
  std::function<double()> now;  // seconds since 1970
};

// What one reading of the clipboard's data yields (none: nothing to record).
std::optional<ClipCapture> read_capture(const QMimeData& data);
// The data that writes `reps` back, marked as our own; only the text when `plain_only`.
QMimeData* write_back_data(const std::vector<Representation>& reps, bool plain_only);
// Ctrl+V through XTest, the keycodes from the keysyms. False without XTest.
bool synthetic_paste();

class ClipboardController : public QObject {
  Q_OBJECT
 public:
  ClipboardController(std::filesystem::path dir, ControllerOptions options);
  ~ClipboardController() override;

  ClipStore& store() { return *store_; }
  const std::filesystem::path& dir() const { return store_->dir(); }

  void tick();
  // Puts the entry on the clipboard (our own write, not recorded again) and
  // moves it to the front.
  bool copy(const std::string& id, bool plain_only);
  // Writes `reps` to the clipboard as our own (marked, never recorded).
  bool write_own(const std::vector<Representation>& reps);
  // A finished screen capture becomes an entry of `app` (a picture as its
  // PNG, a recording as its file), from this program.
  bool deliver_capture(const ClipCapture& capture, const std::string& app);
  // copy, then Ctrl+V into the window in front.
  bool paste(const std::string& id, bool plain_only);
  // The entry with the desktop's default program: a picture as a private
  // copy named from `title`, a link's address, a file list's files.
  bool open(const std::string& id, const std::string& title);
  // No recording until `until` (seconds since 1970), or until resumed when none.
  void pause(std::optional<double> until);
  void resume();
  bool paused() const;
  // The stop order: the timer, then the store's pending save and its writer.
  void stop();

 signals:
  void entriesChanged();

 private:
  ControllerOptions options_;
  std::unique_ptr<ClipStore> store_;
  QTimer timer_;
  QMetaObject::Connection changes_;
  unsigned long change_count_ = 0, last_seen_ = 0, own_count_ = 0;
  bool paused_ = false;
  std::optional<double> paused_until_;
  bool stopped_ = false;
};

}  // namespace zarp::clip
