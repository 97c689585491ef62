// The clipboard history of one folder: the entries (newest first), the
// pinboards, the secrets that live in memory only, and every file of the
// folder. All calls are made on the main thread; file work runs in order on
// the store's writer thread. Saves are gathered (one write a second after the
// first unsaved change), and `shut_down` writes a pending save and waits for
// the writer, so nothing queued is lost at quit.
//
// The folder holds copied text in the clear: it is private (0700) and every
// file 0600; a secret's payload is never written.
#pragma once

#include <QByteArray>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clipboard/clip_capture.h"
#include "clipboard/clip_records.h"
#include "clipboard/serial_writer.h"

namespace zarp::clip {

inline constexpr std::int64_t kMaxCaptureBytes = 20 * 1024 * 1024;
inline constexpr std::size_t kMaxUnpinned = 500;
inline constexpr double kSecretSeconds = 300;
inline constexpr const char* kPinboardPalette[] = {"#ff3b30", "#ff9500", "#ffcc00", "#34c759",
                                                   "#007aff", "#af52de", "#8e8e93"};

// 1, 7, 30 or 365 days in seconds; anything else 30 days.
double retention_seconds_for(long long days);

// Removes "history.json", "pinboards.json" and "items/" of `folder`, each
// failure ignored.
void remove_history_files(const std::filesystem::path& folder);

using Representation = std::pair<std::string, std::string>;

class ClipStore {
 public:
  explicit ClipStore(std::filesystem::path dir, int debounce_ms = 1000);
  // The loaded entries' digests are in (made on the writer thread).
  bool digests_ready() const { return digests_ready_; }
  ~ClipStore();

  const std::filesystem::path& dir() const { return dir_; }
  const std::vector<ClipEntry>& entries() const { return entries_; }
  const std::vector<ClipPinboard>& pinboards() const { return pinboards_; }
  void set_retention_seconds(double seconds) { retention_ = seconds; }
  double retention_seconds() const { return retention_; }

  bool add(const ClipCapture& capture, const std::string& app, const std::string& bundle, double now);
  void touch(const std::string& id, double now);
  bool prune(double now);
  // When the next unpinned entry reaches its age limit (seconds since 1970).
  std::optional<double> next_expiry() const;
  ClipPinboard add_pinboard(const std::string& name);
  void rename_pinboard(const std::string& id, const std::string& name);
  void delete_pinboard(const std::string& id);
  void pin(const std::string& id, const std::string& board);
  void unpin(const std::string& id, const std::string& board);
  void remove(const std::string& id);
  void clear_all();
  void set_title(const std::string& id, const std::string& text);
  std::optional<ClipEntry> edit_text(const std::string& id, const std::string& text);
  // Waits for the writer: for tests and the few callers that must answer at once.
  std::vector<Representation> payloads(const ClipEntry& entry);
  // The payloads of `entries`, read on the writer thread once the writes
  // queued before are done, handed to `done` on the main thread in the order
  // asked (nothing once the store is gone). The main thread never waits for
  // them; a read asked before an entry is removed still finds its files, as
  // the removal's deletes queue behind it.
  using PayloadsRead = std::function<void(std::vector<std::vector<Representation>>)>;
  void read_payloads(const std::vector<ClipEntry>& entries, PayloadsRead done);
  // Files of ours that entries name (recordings, their GIFs and trims):
  // one in this folder goes with the last entry that names it.
  void set_owned_folder(std::filesystem::path folder) { owned_folder_ = std::move(folder); }
  // Runs `job` on the writer thread once the writes queued before it are
  // done: reads of payload files that must not hold up the main thread.
  void after_writes(std::function<void()> job) { io_.post(std::move(job)); }
  // What payloads() reads, for such a job: a secret's memory-only
  // representations, else none (the files are at item_path).
  std::vector<Representation> memory_payloads(const ClipEntry& entry) const;
  std::filesystem::path item_path(const std::string& id, std::size_t position) const;
  void save();
  bool save_pending() const { return debounce_.isActive(); }
  // A pending save now, then everything queued on disk.
  void shut_down();
  // Waits for the writer (tests, benchmarks).
  void drain() { io_.drain(); }

 private:
  void schedule_save();
  void drop_payloads(const std::vector<ClipEntry>& dropped);
  std::optional<std::string> stored_hashed_bytes(const ClipEntry& entry);
  ClipEntry* find(const std::string& id);

  std::filesystem::path dir_;
  std::vector<ClipEntry> entries_;
  std::vector<ClipPinboard> pinboards_;
  std::map<std::string, std::vector<Representation>> secrets_;
  // SHA-256 of the bytes each entry's hash was taken over, so that a hash
  // match is confirmed without reading payload files on the main thread:
  // made with each new entry, and for a loaded history on the writer thread.
  std::map<std::string, QByteArray> digests_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool digests_ready_ = false;
  double retention_;
  QTimer debounce_;
  // The owned files that only `gone` names (none when no folder is set).
  std::vector<std::filesystem::path> owned_files_of(const std::vector<ClipEntry>& gone) const;
  std::filesystem::path owned_folder_;
  SerialWriter io_;
};

}  // namespace zarp::clip
